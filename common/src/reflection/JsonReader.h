#pragma once
// Reading a JSON value into a value of any reflected type. Reading goes into
// the existing value: what the JSON does not mention keeps its content. It
// never raises and never stops at the first problem: each one is recorded in
// the context as (path, message). Runs on the caller's thread without locks.

#include "common/src/reflection/ErrorContext.h"
#include "common/src/reflection/Registration.h"
#include "common/src/reflection/TypeInfo.h"

#include <json/value.h>

namespace reflection {

// The JSON value is mutable because pre-read hooks of records may rewrite it.
void fromJson(const TypeInfo& type, void* value, Json::Value& json, ErrorContext& context);

template <typename T>
void fromJson(T& value, Json::Value& json, ErrorContext& context) {
    fromJson(typeInfo<T>(), &value, json, context);
}

// Reads from a copy, for callers whose JSON must stay as it is.
template <typename T>
void fromJson(T& value, const Json::Value& json, ErrorContext& context) {
    Json::Value copy = json;
    fromJson(typeInfo<T>(), &value, copy, context);
}

}  // namespace reflection
