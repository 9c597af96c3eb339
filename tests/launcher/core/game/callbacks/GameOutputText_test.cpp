/*
 * Tests the two pure text steps that game output goes through: hiding the session token in a line,
 * and turning one log4j XML event into a log entry. The parser applies the mask to the event's
 * message, so both are checked together where they meet. A parsed piece ends in one of three ways:
 * an entry, a parse error, or neither when the XML is sound but is not an event.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/core/game/callbacks/Log4jEvent.h"
#include "launcher/core/game/callbacks/SessionTokenMask.h"

namespace {

using tarvelund_java::log4jLevel;
using tarvelund_java::maskSessionToken;
using tarvelund_java::parseLog4jPiece;

// After the prefix, every character but the last becomes # and the last becomes the closing
// bracket. The eight characters "abc:def)" thus give seven # and a bracket, while a lone "x" gives
// just the bracket, which keeps the length equal.
TEST(SessionTokenMask, HidesTheTokenAndKeepsTheLengthOfTheLine) {
    struct Case {
        std::string line;
        std::string masked;
    } cases[] = {
        {"(Session ID is token:abc:def)", "(Session ID is token:#######)"},
        {"(Session ID is token:x", "(Session ID is token:)"},
        // Only a line that begins with the prefix is touched.
        {"Player: (Session ID is token:abc)", "Player: (Session ID is token:abc)"},
        {"(session id is token:abc)", "(session id is token:abc)"},
        // The prefix alone has nothing to hide.
        {"(Session ID is token:", "(Session ID is token:"},
        {"", ""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(maskSessionToken(item.line), item.masked) << item.line;
        EXPECT_EQ(maskSessionToken(item.line).size(), item.line.size()) << item.line;
    }
}

TEST(Log4jEvent, ReadsTheAttributesMessageAndThrowable) {
    auto piece = parseLog4jPiece(
        "<log4j:Event logger=\"net.Client\" timestamp=\"1\" level=\"warn\" thread=\"Render\">"
        "<log4j:Message><![CDATA[(Session ID is token:abc)]]></log4j:Message>"
        "<log4j:Throwable>java.lang.Error: (Session ID is token:x)\n\tat A.b</log4j:Throwable>"
        "</log4j:Event>");
    ASSERT_TRUE(piece.parseError.empty());
    ASSERT_TRUE(piece.entry);
    EXPECT_EQ(piece.entry->source, LogEntry::Source::Game);
    EXPECT_EQ(piece.entry->level, LogEntry::Level::Warn);
    EXPECT_EQ(piece.entry->logger, "net.Client");
    EXPECT_EQ(piece.entry->thread, "Render");
    // The event's timestamp is in milliseconds and the entry counts ticks of 100 nanoseconds, so 1
    // becomes 10,000.
    EXPECT_EQ(piece.entry->timestamp.time_since_epoch().count(), 10'000);
    // The message is masked, the throwable's text is not.
    EXPECT_EQ(piece.entry->message,
              "(Session ID is token:###)\njava.lang.Error: (Session ID is token:x)\n\tat A.b");
}

// A timestamp that is absent, not a number, or too large to multiply by 10,000 in 64 bits falls
// back to 0, while -2 is valid and gives -20,000. An empty throwable adds no line break to the
// message.
TEST(Log4jEvent, FillsWhatTheEventLacks) {
    struct Case {
        const char* piece;
        std::string message;
        std::int64_t ticks;
    } cases[] = {
        {"<log4j:Event/>", "", 0},
        {"<log4j:Event timestamp=\"soon\"><log4j:Message/></log4j:Event>", "", 0},
        {"<log4j:Event timestamp=\"9223372036854775807\"><log4j:Message>m</log4j:Message>"
         "</log4j:Event>",
         "m", 0},
        {"<log4j:Event timestamp=\"-2\"><log4j:Message>&lt;b&gt; &amp;</log4j:Message>"
         "<log4j:Throwable></log4j:Throwable></log4j:Event>",
         "<b> &", -20'000},
    };
    for (const auto& item : cases) {
        auto piece = parseLog4jPiece(item.piece);
        ASSERT_TRUE(piece.entry) << item.piece;
        EXPECT_EQ(piece.entry->message, item.message) << item.piece;
        EXPECT_EQ(piece.entry->timestamp.time_since_epoch().count(), item.ticks) << item.piece;
        EXPECT_EQ(piece.entry->level, LogEntry::Level::Info) << item.piece;
        EXPECT_EQ(piece.entry->logger, "") << item.piece;
        EXPECT_EQ(piece.entry->thread, "") << item.piece;
    }
}

TEST(Log4jEvent, AMalformedPieceNamesTheParseErrorAndOtherXmlGivesNoEvent) {
    auto broken = parseLog4jPiece("<log4j:Event><log4j:Message>open</log4j:Event>");
    EXPECT_FALSE(broken.entry);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(broken.parseError.rfind("XML_ERROR_", 0), 0u) << broken.parseError;

    // Sound XML with another root element gives no entry and no error, so a caller has to check
    // both fields.
    auto other = parseLog4jPiece("<log4j:Other level=\"INFO\"/>");
    EXPECT_FALSE(other.entry);
    EXPECT_TRUE(other.parseError.empty());
}

// TRACE has no level of its own and becomes Debug. Names outside the known set, such as "WARNING"
// or an empty one, become Info.
TEST(Log4jEvent, LevelNamesIgnoreCase) {
    struct Case {
        const char* name;
        LogEntry::Level level;
    } cases[] = {
        {"FATAL", LogEntry::Level::Fatal}, {"error", LogEntry::Level::Error},
        {"Warn", LogEntry::Level::Warn},   {"INFO", LogEntry::Level::Info},
        {"DEBUG", LogEntry::Level::Debug}, {"TRACE", LogEntry::Level::Debug},
        {"", LogEntry::Level::Info},       {"WARNING", LogEntry::Level::Info},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(log4jLevel(item.name), item.level) << item.name;
    }
}

}  // namespace
