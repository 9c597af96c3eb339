/*
 * Feeds hand-written JSON to the readers of identity answers and of stored refresh tokens, with no
 * network involved. Each reader returns an optional, and a text it cannot accept must give an
 * empty one rather than throw or crash. Both answer readers are held to the same lifetime rules,
 * so they share one table of cases.
 */
#include "launcher/core/io/xal/platform/IdentityProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace xalplatform::identity;
using std::chrono::seconds;

// 3650 days without leap days, which is 315360000 seconds.
constexpr seconds kTenYears{10LL * 365 * 24 * 60 * 60};

// The lifetime is pasted in unquoted, so a case can supply any JSON value, including a number too
// large for 64 bits or a quoted string.
std::string tokenAnswer(const std::string& lifetime) {
    return R"({"access_token":"A","refresh_token":"T","expires_in":)" + lifetime +
           R"(,"user":{"id":"7"}})";
}

std::string relyingPartyAnswer(const std::string& lifetime) {
    return R"({"token":"X","expires_in":)" + lifetime + "}";
}

TEST(IdentityAnswers, LifetimesAreCutToTenYearsAndNegativeOnesRefused) {
    struct Case {
        std::string lifetime;
        std::optional<seconds> read;
    };
    // Whole numbers too large are cut, even 18446744073709551615, which does not fit a signed
    // 64-bit integer. 1e300 is refused rather than cut, as are fractions, negatives and strings;
    // zero is allowed.
    const Case cases[] = {
        {"3600", seconds(3600)},       {"0", seconds(0)},
        {"99999999999999", kTenYears}, {"18446744073709551615", kTenYears},
        {"1e300", std::nullopt},       {"-1", std::nullopt},
        {"12.5", std::nullopt},        {"\"3600\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto answer = parseTokenAnswer(tokenAnswer(c.lifetime));
        // This has to be fatal: it ensures that the expected value exists before it is
        // dereferenced below.
        ASSERT_EQ(answer.has_value(), c.read.has_value()) << c.lifetime;
        if (answer) {
            EXPECT_EQ(answer->expiresIn, *c.read) << c.lifetime;
            // What the sign-in does with it must not overflow the clock.
            EXPECT_GT(std::chrono::steady_clock::now() + answer->expiresIn,
                      std::chrono::steady_clock::now() - seconds(1));
        }
        const auto token = parseRelyingPartyAnswer(relyingPartyAnswer(c.lifetime));
        ASSERT_EQ(token.has_value(), c.read.has_value()) << c.lifetime;
        if (token) {
            EXPECT_EQ(token->second, *c.read) << c.lifetime;
        }
    }
}

TEST(IdentityAnswers, StoredRefreshTokensKeepTheirBytes) {
    // The third token has two zero bytes and a byte that is not valid UTF-8. Its explicit length
    // of 5 keeps the literal from ending at the first zero.
    for (const std::string& token :
         {std::string("plain-token"), std::string("caf\xc3\xa9"), std::string("T2\0\0\xbd", 5),
          std::string("quote\"back\\slash")}) {
        EXPECT_EQ(refreshTokenFromStored(storedTokensText(token)), token);
    }
}

TEST(IdentityAnswers, TextsTheReaderRefusesAreFailedAnswers) {
    // Nesting this deep must be refused without exhausting the stack, both at the top level and
    // inside a member.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const std::string deepMember = R"({"access_token":"A","refresh_token":)" +
                                   std::string(100000, '[') + std::string(100000, ']') + "}";
    for (const std::string& text :
         {deep, deepMember, std::string("{\"refresh_token\": \"T\""), std::string("")}) {
        EXPECT_FALSE(parseTokenAnswer(text).has_value()) << text.substr(0, 40);
        EXPECT_FALSE(parseRelyingPartyAnswer(text).has_value()) << text.substr(0, 40);
        EXPECT_FALSE(refreshTokenFromStored(text).has_value()) << text.substr(0, 40);
    }
}

}  // namespace
