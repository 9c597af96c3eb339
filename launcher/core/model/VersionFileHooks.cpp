#include "launcher/core/model/VersionFileHooks.h"

#include "common/src/utils/text/CaseInsensitive.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace model::tarvelund_java {

namespace {

// The signed decimal integer a text begins with, after leading white space.
// Values beyond 64 bits are clamped; the reader's range check rejects them.
std::optional<std::int64_t> leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        magnitude = magnitude > (INT64_MAX - digit) / 10 ? INT64_MAX : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

// The members whose names equal the key ignoring letter case, as the reader
// matches keys.
template <typename F>
void forEachMemberNamed(Json::Value& object, const char* key, F&& f) {
    for (const std::string& name : object.getMemberNames()) {
        if (utils::equalsIgnoreCase(name, key)) {
            f(object[name]);
        }
    }
}

}  // namespace

void wrapArgumentValue(Json::Value& entry) {
    if (!entry.isObject()) {
        return;
    }
    forEachMemberNamed(entry, "value", [](Json::Value& member) {
        if (member.isString()) {
            Json::Value list(Json::arrayValue);
            list.append(member);
            member = std::move(list);
        }
    });
}

void coerceMinimumLauncherVersion(Json::Value& version) {
    if (!version.isObject()) {
        return;
    }
    forEachMemberNamed(version, "minimumLauncherVersion", [](Json::Value& member) {
        if (!member.isString()) {
            return;
        }
        if (auto number = leadingInteger(member.asString())) {
            member = Json::Value(static_cast<Json::Int64>(*number));
        }
    });
}

}  // namespace model::tarvelund_java
