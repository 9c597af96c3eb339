// A log window's feed without a display: what its page receives of a batch
// of game log entries, and what stays when there is nowhere to send it.

#include <gtest/gtest.h>

#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/shell/LogWindow.h"
#include "tests/launcher/cef_ui/bridge/BridgeTestParts.h"

namespace {

using bridge_test::RecordingBrowser;

// Keeps the list's order, so a comparison with the result checks the position of each text as
// well.
std::vector<std::string> textsOf(const CefListValue& list) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        texts.push_back(list.GetString(i));
    }
    return texts;
}

// Three entries make four arguments: the window's number first, then one list for each entry in
// batch order. Within a list the texts are time, source, level, thread, message and category,
// which is not the order the entry's constructor takes them in.
TEST(LogWindowTest, ABatchGoesToThePageAsOneMessageOfSixTextsAnEntry) {
    auto browser = std::make_shared<RecordingBrowser>("vantor://log/index.html?token=9");
    client::LogWindow window(browser, 9);
    LogEntryList batch;
    batch.emplace_back(LogEntry::Source::Game, LogEntry::Level::Warn, "net.client", "Render",
                       "chunk late", LogEntry::timestampFromMilliseconds(1234));
    // A millisecond has 10,000 ticks, so 17,654,321,000,001,234 ticks give 1,765,432,100,000 and
    // the remaining 1,234 are dropped.
    batch.emplace_back(LogEntry::Source::Launcher, LogEntry::Level::Fatal, "monitor",
                       "Process Monitor", "Process crashed with exit code 1",
                       LogEntry::Timestamp(LogEntry::Ticks(17'654'321'000'001'234)));
    // Values outside both enumerations must still give a full list of six texts, with INVALID and
    // invalid as the names and 0 as the time.
    batch.emplace_back(static_cast<LogEntry::Source>(7), static_cast<LogEntry::Level>(9), "", "",
                       "", LogEntry::Timestamp());
    window.consume(batch);

    // A batch that was sent is emptied in the caller's hands, so the next call cannot send it
    // twice.
    EXPECT_TRUE(batch.empty());
    auto sent = browser->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->GetName(), bridge::kGameInstanceLog);
    const CefListValue& arguments = *sent[0]->GetArgumentList();
    ASSERT_EQ(arguments.GetSize(), 4u);
    EXPECT_EQ(arguments.GetType(0), VTYPE_INT);
    EXPECT_EQ(arguments.GetInt(0), 9);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(textsOf(*arguments.GetList(1)),
              (Texts{"1234", "Game", "warn", "Render", "chunk late", "net.client"}));
    // Whole milliseconds: the ticks below one are dropped.
    EXPECT_EQ(textsOf(*arguments.GetList(2)),
              (Texts{"1765432100000", "Launcher", "fatal", "Process Monitor",
                     "Process crashed with exit code 1", "monitor"}));
    EXPECT_EQ(textsOf(*arguments.GetList(3)), (Texts{"0", "INVALID", "invalid", "", "", ""}));
}

// An empty batch must not produce a message that holds only the window's number. With a null
// browser the entries are left in the caller's list instead of being dropped.
TEST(LogWindowTest, NothingIsSentForAnEmptyBatchAndWithoutABrowserTheBatchStays) {
    auto browser = std::make_shared<RecordingBrowser>("vantor://log/index.html?token=3");
    client::LogWindow window(browser, 3);
    LogEntryList empty;
    window.consume(empty);
    EXPECT_TRUE(browser->sent().empty());

    client::LogWindow nowhere(nullptr, 3);
    LogEntryList batch;
    batch.emplace_back(LogEntry::Level::Info, "kept");
    nowhere.consume(batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.front().message, "kept");
}

}  // namespace
