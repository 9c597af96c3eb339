/*
 * Declares the JSON bodies for logging in, refreshing and validating a token. AuthenticateRequest
 * nests the agent record next to the credentials, while the other two carry an access and client
 * token pair. The macros at the end list each record's members for reflection.
 */
#pragma once
// The request bodies of the legacy authentication service. Every member is a
// text, so "version" and "requestUser" travel as JSON strings.

#include <optional>
#include <string>

#include "common/src/reflection/Reflection.h"

struct AuthenticationAgent : reflection::ReflectedStruct {
    std::string name = "Tarvelund";
    std::string version = "1";
};

struct AuthenticateRequest : reflection::ReflectedStruct {
    AuthenticationAgent agent;
    std::string username;
    std::string password;
    // Optional, so an unset token stays distinct from an empty one; the other requests hold it as
    // plain text.
    std::optional<std::string> clientToken;
    std::string requestUser = "true";
};

struct RefreshRequest : reflection::ReflectedStruct {
    std::string accessToken;
    std::string clientToken;
    std::string requestUser = "true";
};

struct ValidateRequest : reflection::ReflectedStruct {
    std::string accessToken;
    std::string clientToken;
    std::string requestUser = "true";
};

VANTOR_REFLECT_RECORD(AuthenticationAgent, name, version)
VANTOR_REFLECT_RECORD(AuthenticateRequest, agent, username, password, clientToken, requestUser)
VANTOR_REFLECT_RECORD(RefreshRequest, accessToken, clientToken, requestUser)
VANTOR_REFLECT_RECORD(ValidateRequest, accessToken, clientToken, requestUser)
