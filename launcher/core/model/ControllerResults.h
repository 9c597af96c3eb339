/*
 * Records that wrap what an operation hands back: a flag, a user, a list of capes, the security
 * state, or a value that may be absent. The two results with an optional "value" can say "nothing"
 * without resorting to an empty string or an empty user. OptionalStringResult also has a
 * FromString specialization, which builds it from bare text.
 */
#pragma once
// Result records of the controller's interface operations, written to the pages.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/Users.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace controller {

struct BoolResult : reflection::ReflectedStruct {
    bool value = false;
};

struct XalUser : reflection::ReflectedStruct {
    std::string gamertag;
    std::string gamerPic;
};

}  // namespace controller

namespace controller::tarvelund_java {

struct AuthResult : reflection::ReflectedStruct {
    model::tarvelund_java::User user;
};

struct Cape : reflection::ReflectedStruct {
    std::string id;
    std::string capeImage;
    std::string alias;
};

struct Capes : reflection::ReflectedStruct {
    std::vector<Cape> capes;
};

}  // namespace controller::tarvelund_java

namespace model::tarvelund_java {

struct IPSecurityStateUI : reflection::ReflectedStruct {
    bool isSecure = false;
    // Ids only, with no question text. An empty list is the default.
    std::vector<std::int32_t> securityQuestions;
};

}  // namespace model::tarvelund_java

// A bare JSON string reads as a present "value".
struct OptionalStringResult : reflection::ReflectedStruct {
    std::optional<std::string> value;
};

struct XalUserResult : reflection::ReflectedStruct {
    // Empty means there is no user at all, which differs from a present user whose gamertag is
    // empty.
    std::optional<controller::XalUser> value;
};

VANTOR_REFLECT_RECORD(controller::BoolResult, value)
VANTOR_REFLECT_RECORD(controller::XalUser, gamertag, gamerPic)
VANTOR_REFLECT_RECORD(controller::tarvelund_java::AuthResult, user)
VANTOR_REFLECT_RECORD(controller::tarvelund_java::Cape, id, capeImage, alias)
VANTOR_REFLECT_RECORD(controller::tarvelund_java::Capes, capes)
VANTOR_REFLECT_RECORD(model::tarvelund_java::IPSecurityStateUI, isSecure, securityQuestions)
VANTOR_REFLECT_RECORD(OptionalStringResult, value)
VANTOR_REFLECT_RECORD(XalUserResult, value)

template <>
struct reflection::FromString<OptionalStringResult> {
    // The value is present after this call whatever the text: "" gives a present empty string, not
    // an absent one. The assignment replaces the whole earlier result.
    static void parse(OptionalStringResult& result, const std::string& text) {
        OptionalStringResult parsed;
        parsed.value = text;
        result = std::move(parsed);
    }
};
