#pragma once
// What an extra text of a report may not carry: stored accounts and tokens
// stay on the machine even when the record that holds them is attached to a
// report. Pure; any thread.

#include <json/value.h>

#include <string_view>

namespace sentry {

// Whether a member under this key is left out of a report: the stored
// accounts ("authenticationDatabase") and every token (a key ending in
// "token", letter case ignored: "accessToken", "clientToken", "refresh_token").
bool isWithheldKey(std::string_view key);

// Removes every withheld member, at any depth.
void withholdSecrets(Json::Value& json);

}  // namespace sentry
