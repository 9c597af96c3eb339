/*
 * Mirrors the services' JSON for the login answer, the event answer and the posted events. A post
 * wraps its AnalyticsEvent in AnalyticsEvents, so the body has an "events" array even for one
 * event.
 */
#pragma once
// The services API's JSON records; plain values.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/src/reflection/Reflection.h"

namespace io::tarvelundservices {

struct LoginWithXboxResponse : reflection::ReflectedStruct {
    std::string username;
    std::vector<std::string> roles;
    std::string access_token;
    std::string refresh_token;
    std::string token_type;
    // A lifetime in seconds, counted from when the answer is converted. If the answer leaves it
    // out, the default 0 makes the token count as expired at once.
    std::uint32_t expires_in = 0;
};

struct EventResponse : reflection::ReflectedStruct {
    std::string status;
};

struct AnalyticsEvent : reflection::ReflectedStruct {
    std::string source = "launcher";
    std::string name;
    // Whole seconds since the Unix epoch.
    std::int64_t timestamp = 0;
    std::map<std::string, std::string> data;
};

struct AnalyticsEvents : reflection::ReflectedStruct {
    std::vector<AnalyticsEvent> events;
};

}  // namespace io::tarvelundservices

VANTOR_REFLECT_RECORD(io::tarvelundservices::LoginWithXboxResponse, username, roles, access_token,
                      refresh_token, token_type, expires_in)
VANTOR_REFLECT_RECORD(io::tarvelundservices::EventResponse, status)
VANTOR_REFLECT_RECORD(io::tarvelundservices::AnalyticsEvent, source, name, timestamp, data)
VANTOR_REFLECT_RECORD(io::tarvelundservices::AnalyticsEvents, events)
