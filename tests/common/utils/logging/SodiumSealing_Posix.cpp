/*
 * Seals log messages for a recipient's public key and opens them again with the matching secret
 * key. A sensitive line keeps its readable prefix, followed by "[DATA]" and lowercase hexadecimal,
 * which unsealLogLine turns back into the plain line and unsealMessage into the text alone. The
 * recipient is a setting of the whole process, so the fixture installs a fresh key pair before
 * each test and restores the built-in key afterwards. Separate processes are covered by running a
 * helper program and reading its output.
 */
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/logging/SodiumSealer.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <thread>

namespace {

// The key must be set before a test logs anything sensitive. Restoring the default in TearDown
// lets the test of the built-in key pass in whatever order the tests run.
class SodiumSealing : public ::testing::Test {
protected:
    void SetUp() override {
        keys_ = logging::generateSealingKeyPair();
        ASSERT_EQ(keys_.publicKeyHex.size(), 64u);
        logging::setSealingRecipient(keys_.publicKeyHex);
    }
    void TearDown() override { logging::setSealingRecipient(logging::defaultRecipientPublicKey()); }

    // The hexadecimal after "[DATA]" of a sealed line.
    static std::string sealedHex(const std::string& line) {
        std::smatch match;
        // regex_match must cover the whole line, so clear text left before or after the
        // hexadecimal fails the check. Without a match the result has no groups and an empty
        // string is returned.
        static const std::regex shape(R"(\[Info: [^\]]*\)\] \[DATA\]([0-9a-f]*))");
        EXPECT_TRUE(std::regex_match(line, match, shape)) << line;
        return match.size() > 1 ? match[1].str() : std::string();
    }

    logging::SealingKeyPair keys_;
};

TEST_F(SodiumSealing, WholeMessageIsSealedAndUnsealsToItsText) {
    CapturedLines log;
    (LOG_PLAIN(Info) << "a").markSensitive() << "b";
    LOG_SENSITIVE(Info);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Each byte of text adds two digits to the 136 of an empty message: "ab" gives 136 + 2 * 2 =
    // 140. The "a" streamed before markSensitive is therefore sealed too.
    EXPECT_EQ(sealedHex(lines[0]).size(), 140u);
    EXPECT_EQ(sealedHex(lines[1]).size(), 136u);
    EXPECT_EQ(logging::unsealLogLine(keys_.secretKeyHex, lines[0]),
              lines[0].substr(0, lines[0].find("[DATA]")) + "ab");
    EXPECT_EQ(logging::unsealMessage(keys_.secretKeyHex, sealedHex(lines[1])), "");
}

TEST_F(SodiumSealing, LinesOfOneProcessShareTheExchangePrefixAndOpenOnlyWithTheKey) {
    CapturedLines log;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i] { LOG_SENSITIVE(Info) << "secret " << i; });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    // The first 64 digits, 32 bytes, are the same for all lines of this process, whichever thread
    // wrote them.
    std::string prefix = sealedHex(lines[0]).substr(0, 64);
    std::set<std::string> texts;
    for (const auto& line : lines) {
        EXPECT_EQ(sealedHex(line).substr(0, 64), prefix);
        auto opened = logging::unsealLogLine(keys_.secretKeyHex, line);
        ASSERT_TRUE(opened);
        // Skips the three characters of ")] " to leave the message. A set is used because the
        // threads may finish in any order.
        texts.insert(opened->substr(opened->find(")] ") + 3));
    }
    EXPECT_EQ(texts, (std::set<std::string>{"secret 0", "secret 1", "secret 2", "secret 3"}));

    auto stranger = logging::generateSealingKeyPair();
    EXPECT_FALSE(logging::unsealLogLine(stranger.secretKeyHex, lines[0]));
    std::string tampered = lines[0];
    // Changes the last digit to a different valid one, so the line keeps its shape and length and
    // must be refused for its content.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_FALSE(logging::unsealLogLine(keys_.secretKeyHex, tampered));
    EXPECT_FALSE(logging::unsealLogLine(keys_.secretKeyHex, "[Info: x: a.cpp(1)] plain"));
    // unsealMessage takes bare hexadecimal, without the marker that unsealLogLine looks for.
    EXPECT_FALSE(logging::unsealMessage(keys_.secretKeyHex, "[DATA]00ff"));
}

// The text stands in single quotes for the shell, so it must contain none itself. Failures are
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
std::string runFixture(const std::string& publicKey, const std::string& text) {
    std::string command = std::string(SEAL_LINE_FIXTURE) + " " + publicKey + " '" + text + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, which are joined here.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    if (pipe) {
        EXPECT_EQ(::pclose(pipe), 0);
    }
    // sealedHex matches a whole line, so the closing newline has to go.
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

TEST_F(SodiumSealing, TwoProcessesSealWithDifferentPrefixes) {
    std::string first = runFixture(keys_.publicKeyHex, "first process");
    std::string second = runFixture(keys_.publicKeyHex, "second process");
    // Without this check, an empty first result would differ from the second prefix and pass for a
    // success.
    ASSERT_NE(sealedHex(first), "");
    EXPECT_NE(sealedHex(first).substr(0, 64), sealedHex(second).substr(0, 64));
    EXPECT_THAT(logging::unsealLogLine(keys_.secretKeyHex, first),
                ::testing::Optional(::testing::EndsWith(")] first process")));
    EXPECT_THAT(logging::unsealLogLine(keys_.secretKeyHex, second),
                ::testing::Optional(::testing::EndsWith(")] second process")));
}

TEST_F(SodiumSealing, UnusableRecipientKeyDropsTheMessageAndRetries) {
    CapturedLines log;
    // In turn: no hexadecimal, valid hexadecimal of 2 bytes instead of 32, and no key at all. Each
    // gives a failure marker in place of the text, and a good key set later seals again.
    for (const char* key : {"not hex", "00ff", ""}) {
        logging::setSealingRecipient(key);
        LOG_SENSITIVE(Warning) << "secret";
    }
    logging::setSealingRecipient(keys_.publicKeyHex);
    LOG_SENSITIVE(Info) << "secret";
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_THAT(lines[i], ::testing::EndsWith(")] [DATA SAVE FAILED]"));
    }
    EXPECT_THAT(logging::unsealLogLine(keys_.secretKeyHex, lines[3]),
                ::testing::Optional(::testing::EndsWith(")] secret")));
}

TEST(SodiumSealingDefaults, BuiltInRecipientKeySeals) {
    EXPECT_EQ(logging::defaultRecipientPublicKey(),
              "4e7a09c3b18d62f5a0e9d47c3b6f2815e0c9a7d34b16f8e2c05a9d3e7b41f6c8");
    CapturedLines log;
    LOG_SENSITIVE(Info) << "x";
    ASSERT_EQ(log.lines().size(), 1u);
    // One byte of text: 136 + 2 = 138 digits.
    EXPECT_THAT(log.lines()[0], ::testing::MatchesRegex(R"(.*\)\] \[DATA\][0-9a-f]{138})"));
}

}  // namespace
