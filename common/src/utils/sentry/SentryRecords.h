#pragma once
// The records of an error report as the service receives them, and the
// service's answer. Plain values: one thread at a time.

#include "common/src/reflection/Reflection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sentry {

struct SentryBreadcrumb : reflection::ReflectedStruct {
    REFLECT_RECORD(SentryBreadcrumb);
    REFLECT_FIELD(std::string, level) = "info";
    // Whole seconds since 1970-01-01 UTC.
    REFLECT_FIELD(std::int64_t, timestamp){0};
    REFLECT_FIELD(std::string, message);
    REFLECT_FIELD(std::string, category);
    REFLECT_FIELD(std::string, type) = "default";
};

struct SentryEvent : reflection::ReflectedStruct {
    REFLECT_RECORD(SentryEvent);
    REFLECT_FIELD(std::string, release);
    REFLECT_FIELD(std::string, platform);
    REFLECT_FIELD_KEY("event_id", std::string, eventId);
    REFLECT_FIELD(std::string, culprit);
    // Whole seconds since 1970-01-01 UTC.
    REFLECT_FIELD(std::int64_t, timestamp){0};
    REFLECT_FIELD(std::optional<std::string>, message);
    REFLECT_FIELD(std::vector<std::vector<std::string>>, tags);
    // Only the key "values" is ever used.
    REFLECT_FIELD(std::map<std::string, std::vector<SentryBreadcrumb>>, breadcrumbs);
    REFLECT_FIELD(std::map<std::string, std::string>, extra);
};

// The service's answer: the id it stored the event under.
struct SentryBreadcrumbRef : reflection::ReflectedStruct {
    REFLECT_RECORD(SentryBreadcrumbRef);
    REFLECT_FIELD(std::string, id);
};

}  // namespace sentry
