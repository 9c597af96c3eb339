/*
 * Walks a JSON value recursively and deletes members by key, changing the caller's value in place.
 * A withheld member goes with everything below it; the others are searched further, through arrays
 * too.
 */
#include "common/src/utils/sentry/SentryExtras.h"

#include "common/src/utils/text/CaseInsensitive.h"

#include <string>
#include <vector>

namespace sentry {

bool isWithheldKey(std::string_view key) {
    constexpr std::string_view kTokenSuffix = "token";
    if (utils::equalsIgnoreCase(key, "authenticationDatabase")) {
        return true;
    }
    // The length check comes first because the unsigned subtraction would wrap for shorter keys.
    // "token" itself matches, "tokens" does not.
    return key.size() >= kTokenSuffix.size() &&
           utils::equalsIgnoreCase(key.substr(key.size() - kTokenSuffix.size()), kTokenSuffix);
}

void withholdSecrets(Json::Value& json) {
    if (json.isObject()) {
        std::vector<std::string> withheld;
        for (const std::string& key : json.getMemberNames()) {
            if (isWithheldKey(key)) {
                withheld.push_back(key);
            } else {
                withholdSecrets(json[key]);
            }
        }
        for (const std::string& key : withheld) {
            json.removeMember(key);
        }
    } else if (json.isArray()) {
        for (Json::Value& element : json) {
            withholdSecrets(element);
        }
    }
}

}  // namespace sentry
