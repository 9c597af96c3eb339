#include "launcher/core/io/xal/platform/IdentityProtocol.h"

#include "common/src/reflection/JsonText.h"

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace xalplatform::identity {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A text that cannot be read (too deep, too large, not JSON) is an answer
// or a stored file that says nothing: the caller fails its request.
std::optional<Json::Value> parseObject(const std::string& body) {
    // Tokens are kept as the bytes the service issued; the answers have
    // always read the later of two equal members.
    reflection::JsonParseOptions options;
    options.allowDuplicateKeys = true;
    options.allowInvalidText = true;
    reflection::ErrorContext errors(std::string("identity"));
    Json::Value value;
    if (!reflection::parseJson(value, body, errors, options) || !value.isObject()) {
        return std::nullopt;
    }
    return value;
}

// Lifetimes are cut to this: a token is then only refreshed sooner than its
// service allowed, while an unbounded one would overflow the clock's time
// points it is added to (and one beyond 64 bits cannot even be read).
constexpr std::int64_t kLongestLifetimeSeconds = 10LL * 365 * 24 * 60 * 60;

std::optional<std::chrono::seconds> lifetimeOf(const Json::Value& value) {
    if (!value.isIntegral()) {
        return std::nullopt;
    }
    if (!value.isInt64()) {
        // Integral but beyond the signed range: only a huge positive lifetime.
        return std::chrono::seconds(kLongestLifetimeSeconds);
    }
    const std::int64_t seconds = value.asInt64();
    if (seconds < 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(std::min(seconds, kLongestLifetimeSeconds));
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out += '&';
        }
        out += percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> formDecode(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!text.empty()) {
        auto end = text.find('&');
        auto piece = text.substr(0, end);
        if (!piece.empty()) {
            auto equals = piece.find('=');
            fields.emplace_back(percentDecode(piece.substr(0, equals)),
                                equals == std::string_view::npos
                                    ? std::string()
                                    : percentDecode(piece.substr(equals + 1)));
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return fields;
}

std::optional<std::string> queryParameter(std::string_view url, std::string_view name) {
    auto question = url.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    auto query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    for (auto& [field, value] : formDecode(query)) {
        if (field == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<TokenAnswer> parseTokenAnswer(const std::string& body) {
    auto value = parseObject(body);
    if (!value) {
        return std::nullopt;
    }
    const Json::Value& root = *value;
    const Json::Value& user = root["user"];
    auto lifetime = lifetimeOf(root["expires_in"]);
    if (!root["access_token"].isString() || !root["refresh_token"].isString() || !lifetime ||
        !user.isObject() || !user["id"].isString()) {
        return std::nullopt;
    }
    TokenAnswer answer;
    answer.accessToken = root["access_token"].asString();
    answer.refreshToken = root["refresh_token"].asString();
    answer.expiresIn = *lifetime;
    std::string id = user["id"].asString();
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), answer.account.userId);
    if (error != std::errc() || end != id.data() + id.size() || answer.accessToken.empty() ||
        answer.refreshToken.empty()) {
        return std::nullopt;
    }
    const char* names[4] = {"gamertag", "modern_gamertag", "modern_gamertag_suffix",
                            "unique_modern_gamertag"};
    for (int i = 0; i < 4; ++i) {
        answer.account.gamertags[i] = user[names[i]].isString() ? user[names[i]].asString() : "";
    }
    return answer;
}

std::optional<std::pair<std::string, std::chrono::seconds>> parseRelyingPartyAnswer(
    const std::string& body) {
    auto value = parseObject(body);
    if (!value || !(*value)["token"].isString() || (*value)["token"].asString().empty()) {
        return std::nullopt;
    }
    auto lifetime = lifetimeOf((*value)["expires_in"]);
    if (!lifetime) {
        return std::nullopt;
    }
    return std::make_pair((*value)["token"].asString(), *lifetime);
}

std::string storedTokensText(const std::string& refreshToken) {
    Json::Value root(Json::objectValue);
    root["refresh_token"] = refreshToken;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // The token's bytes as they came: escaping them as code points would
    // change any that are not UTF-8, and the stored token would no longer
    // be the one the service issued.
    writer["emitUTF8"] = true;
    return Json::writeString(writer, root);
}

std::optional<std::string> refreshTokenFromStored(const std::string& text) {
    auto value = parseObject(text);
    if (!value || !(*value)["refresh_token"].isString() ||
        (*value)["refresh_token"].asString().empty()) {
        return std::nullopt;
    }
    return (*value)["refresh_token"].asString();
}

}  // namespace xalplatform::identity
