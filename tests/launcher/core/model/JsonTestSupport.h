#pragma once
// Reading and writing records as JSON text the way the launcher's files are,
// for the model tests.

#include "common/src/reflection/Json.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace model_test {

using JsonErrors = std::vector<reflection::ErrorContext::Error>;

inline bool hasError(const JsonErrors& errors, const std::string& path,
                     const std::string& message) {
    return std::find(errors.begin(), errors.end(), std::make_pair(path, message)) != errors.end();
}

// Only unknown-key errors, as callers that tolerate new members see them.
inline bool onlyUnknownKeys(const JsonErrors& errors) {
    return std::all_of(errors.begin(), errors.end(), [](const auto& error) {
        return error.kind == reflection::ErrorKind::UnknownKey;
    });
}

// A record written as the launcher writes its files.
template <typename T>
std::string writeText(const T& record) {
    return reflection::writeJsonText(reflection::toJson(record));
}

// The same JSON rendered by the same writer, for comparing forms, not spacing.
inline std::string canonicalText(const std::string& json) {
    reflection::ErrorContext context([] { return std::string("golden"); });
    Json::Value value;
    reflection::parseJson(value, json, context);
    EXPECT_FALSE(context.hasErrors()) << json;
    return reflection::writeJsonText(value);
}

// Reads the text into a default-constructed value; errors are those of this read.
template <typename T>
T readText(const std::string& json, JsonErrors& errors) {
    reflection::ErrorContext context([] { return std::string(); });
    T value;
    reflection::readJsonText(value, json, context);
    errors.assign(context.errors().begin(), context.errors().end());
    return value;
}

template <typename E>
std::string enumName() {
    return std::string(reflection::enumName<E>());
}

inline std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(MODEL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace model_test
