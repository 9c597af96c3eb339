/*
 * Checks the parts of the report client that work on plain values, with no server: splitting an
 * error line into culprit and message, event ids, the store address and authentication header, the
 * wait read from a reply header, and the removal of secrets by key or by registered text. Most
 * tests are tables of input and expected result. The two that touch the process-wide client run in
 * a child process and report through its exit code, so its state never mixes with that of the
 * other tests.
 */
#include "common/src/utils/sentry/SentryAPI.h"
#include "common/src/utils/sentry/SentryBackoff.h"
#include "common/src/utils/sentry/SentryBlacklist.h"
#include "common/src/utils/sentry/SentryEventText.h"
#include "common/src/utils/processstores/ProcessStores.h"
#include "common/src/utils/sentry/SentryExtras.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

TEST(SentryText, CulpritAndMessageFromTheErrorLine) {
    struct Case {
        const char* line;
        const char* culprit;
        const char* message;
    };
    // The header ends at the first "]", and the culprit is what follows the last ": " inside it:
    // "[a: b: c.cpp(1)] x] y" gives "c.cpp(1)", and the later "]" stays in the message. The
    // message is the culprit plus everything after the header, including the space. When at most
    // one character follows the header, as in "[Error: Product.cpp(42)] ", the whole line is kept,
    // so the message is never just a bare culprit.
    const Case cases[] = {
        {"[Error: 2020-05-22 13:45:12.1234567: Product.cpp(42)] install failed", "Product.cpp(42)",
         "Product.cpp(42) install failed"},
        {"no header here", "", "no header here"},
        {"[Error: Product.cpp(42)]", "Product.cpp(42)", "[Error: Product.cpp(42)]"},
        {"[Error: Product.cpp(42)] ", "Product.cpp(42)", "[Error: Product.cpp(42)] "},
        {"[Error: Product.cpp(42)] x", "Product.cpp(42)", "Product.cpp(42) x"},
        {"[NoSeparator] text", "", " text"},
        {"[a: ] text: more]", "", " text: more]"},
        {"[a: b: c.cpp(1)] x] y", "c.cpp(1)", "c.cpp(1) x] y"},
    };
    for (const Case& c : cases) {
        const std::string culprit = sentry::culpritOf(c.line);
        EXPECT_EQ(culprit, c.culprit) << c.line;
        EXPECT_EQ(sentry::eventMessageOf(c.line, culprit), c.message) << c.line;
    }
    // With an empty line the message is the culprit alone, so the event still says where it came
    // from.
    EXPECT_EQ(sentry::eventMessageOf("", "F.cpp(1)"), "F.cpp(1)");
}

TEST(SentryText, EventIdsAreRandomVersionFourShaped) {
    // 12 + 1 + 19 gives 32 digits without dashes, with the version digit 4 at index 12. The
    // pattern leaves the variant digit open.
    const std::regex shape("[0-9a-f]{12}4[0-9a-f]{19}");
    const std::string first = sentry::newEventId();
    const std::string second = sentry::newEventId();
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
}

TEST(SentryText, AddressAndAuthentication) {
    sentry::SentryDsn dsn("https", "abc", "reports.example", "4");
    EXPECT_EQ(dsn.baseUrl, "https://reports.example");
    EXPECT_EQ(dsn.storeUrl, "https://reports.example/api/4/store/");
    EXPECT_TRUE(dsn.valid);
    // The URL is put together even when a part is missing, here leaving a double slash, so callers
    // have to look at valid rather than at the URL.
    sentry::SentryDsn noProject("https", "abc", "reports.example", "");
    EXPECT_EQ(noProject.storeUrl, "https://reports.example/api//store/");
    EXPECT_FALSE(noProject.valid);
    EXPECT_FALSE(sentry::SentryDsn("", "abc", "h", "4").valid);
    EXPECT_FALSE(sentry::SentryDsn("https", "", "h", "4").valid);
    EXPECT_FALSE(sentry::SentryDsn("https", "abc", "", "4").valid);

    const sentry::SentryDsn built = sentry::SentryDsn::fromBuildSettings();
    EXPECT_EQ(built.scheme, "https");
    EXPECT_TRUE(built.valid);

    EXPECT_EQ(
        sentry::Sentry::authHeader("0123456789abcdef0123456789abcdef", sentry::kSentryClientName),
        "Sentry sentry_version=7, sentry_key=0123456789abcdef0123456789abcdef, "
        "sentry_client=sentry-light-native/0.1");
}

TEST(SentryText, ProcessClientUsesTheBuildsAddressAndReceivesTheLog) {
    // In a fresh process, so that this is the client's first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for the child. A failed EXPECT there would
    // not reach the parent, so the three results are folded into the exit code, and _Exit ends the
    // child without running static destructors.
    EXPECT_EXIT(
        {
            sentry::Sentry& client = sentry::processClient();
            const bool connected = sentry::connectedReportReceiver() == &client;
            const bool same = &client == &sentry::processClient();
            const bool address =
                client.dsn().storeUrl == sentry::SentryDsn::fromBuildSettings().storeUrl;
            // Nothing of this test may reach the real service.
            client.disconnectFromLogSites();
            std::_Exit(connected && same && address ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SentryText, ProcessClientBlacklistIsAProcessStore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both results are taken from the same client reference: the token is hidden before the reset
    // and comes back unchanged after it. The reset therefore empties the blacklist without
    // replacing the client.
    EXPECT_EXIT(
        {
            sentry::Sentry& client = sentry::processClient();
            client.disconnectFromLogSites();
            client.addToBlacklist("token-of-an-earlier-test");
            const bool held = client.scrub("token-of-an-earlier-test") == "...";
            process_stores::resetProcessStores();
            const bool forgotten =
                client.scrub("token-of-an-earlier-test") == "token-of-an-earlier-test";
            std::_Exit(held && forgotten ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SentryText, BackoffFromRetryAfter) {
    struct Case {
        const char* name;
        const char* value;
        std::int64_t seconds;
    };
    // Fractions go to the nearest second with halves rounded up: 1.5 gives 2, 2.5 gives 3 and 0.4
    // gives 0. The result stays between 0 and 86400, which is how "-1e300" and "inf" end. "nan",
    // an empty value and a missing header fall back to 60, while the date gives 0. The header name
    // matches in any case.
    const Case cases[] = {
        {"Retry-After", " 120\r\n", 120}, {"retry-after", "1.5", 2},
        {"RETRY-AFTER", "2.5", 3},        {"Retry-After", "0.4", 0},
        {"Retry-After", "0", 0},          {"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT", 0},
        {"Retry-After", "nan", 60},       {"Retry-After", "", 60},
        {"Retry-After", "inf", 86400},    {"Retry-After", "1e300", 86400},
        {"Retry-After", "-1e300", 0},     {"X-Other", "5", 60},
    };
    EXPECT_EQ(sentry::backoffSeconds({}), 60);
    for (const Case& c : cases) {
        EXPECT_EQ(sentry::backoffSeconds({{c.name, c.value}}), c.seconds)
            << c.name << ": " << c.value;
    }
}

TEST(SentryText, StoredAccountsAndTokensAreWithheld) {
    for (const char* key : {"authenticationDatabase", "accessToken", "clientToken", "refresh_token",
                            "analyticsToken", "TOKEN"}) {
        EXPECT_TRUE(sentry::isWithheldKey(key)) << key;
    }
    // A key has to end in "token", in any case, to be withheld by that word: "tokenizer" has it at
    // the front and "tok" is too short.
    for (const char* key : {"gameDir", "tokenizer", "selectedUser", "tok"}) {
        EXPECT_FALSE(sentry::isWithheldKey(key)) << key;
    }
    Json::Value json;
    json["clientToken"] = "c";
    json["settings"]["locale"] = "en";
    json["authenticationDatabase"]["id"]["accessToken"] = "a";
    json["users"][0]["accessToken"] = "b";
    json["users"][0]["name"] = "n";
    // Works at every depth and inside arrays. A withheld key goes with all that is below it, so
    // authenticationDatabase disappears whole, while users[0] loses only its accessToken and keeps
    // its name.
    sentry::withholdSecrets(json);
    EXPECT_EQ(json.getMemberNames(), (std::vector<std::string>{"settings", "users"}));
    EXPECT_EQ(json["users"][0].getMemberNames(), std::vector<std::string>{"name"});
}

TEST(SentryBlacklist, RegistersLongTextsOnceWithTheirJsonForm) {
    CapturedLines log;
    sentry::SentryBlacklist blacklist;
    // Four characters is the shortest text accepted. False means either too short or already
    // present, as the second "wxyz" shows.
    EXPECT_FALSE(blacklist.add("xyz"));
    EXPECT_TRUE(blacklist.add("wxyz"));
    EXPECT_FALSE(blacklist.add("wxyz"));
    EXPECT_TRUE(blacklist.add("C:\\Users\\ana"));
    // The JSON-escaped form is stored as a further entry only where it differs: "wxyz" has one
    // entry, the path with backslashes has two.
    EXPECT_EQ(blacklist.entries(),
              (std::vector<std::string>{"wxyz", "C:\\Users\\ana", "C:\\\\Users\\\\ana"}));
    // One sealed line per registration; the text itself never in the clear.
    auto lines = log.lines();
    // Three entries but two lines, because the escaped form gets no line of its own and refused
    // texts are not logged.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("[DATA"), std::string::npos) << line;
        EXPECT_EQ(line.find("wxyz"), std::string::npos) << line;
    }

    EXPECT_EQ(blacklist.scrub("xyz stays"), "xyz stays");
    EXPECT_EQ(blacklist.scrub("dir C:\\Users\\ana\\x"), "dir ...\\x");
    // Here the backslashes are doubled, as in a serialized report, so the escaped entry is the one
    // that matches.
    EXPECT_EQ(blacklist.scrub(R"({"dir":"C:\\Users\\ana\\x"})"), R"({"dir":"...\\x"})");
}

TEST(SentryBlacklist, ReplacementsAreNeverSearchedAgain) {
    sentry::SentryBlacklist blacklist;
    blacklist.add("aaaa");
    // Nine letters hold two full matches, giving "..." twice, and one letter left over.
    EXPECT_EQ(blacklist.scrub("aaaaaaaaa"), "......a");
    EXPECT_EQ(blacklist.scrub("AAAA"), "AAAA");
    // An earlier entry's replacement can make a match for a later one.
    blacklist.add("....x");
    // Entries are applied in the order they were added: "aaaa.x" first becomes "....x", which is
    // exactly the second entry, and that becomes "...".
    EXPECT_EQ(blacklist.scrub("aaaa.x"), "...");
}

}  // namespace
