/*
 * Drives the callbacks of a running game directly, feeding them text as if the game had printed
 * it. Output is split into lines or parsed as log4j events, and the resulting entries stay pending
 * until a consumer is attached; a separate bounded history keeps the recent text. Delivery runs on
 * another thread, so the tests wait for a number of entries before reading them. The later tests
 * cover the end of a game, where the exit code or a launch error decides the instance's state and
 * only the first end cleans up.
 */
#include "launcher/core/game/callbacks/RunningGameCallbacks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/game/callbacks/CrashReportSearch.h"
#include "launcher/core/game/parts/JavaGameLaunchParts.h"
#include "tests/launcher/core/game/callbacks/CallbacksTestSupport.h"

namespace {

using namespace tarvelund_java;
using namespace callbacks_test;
using model::GameInstanceState;

// Builds callbacks for a fresh instance, with a real controller behind them. The controller's
// starter factory returns null because these tests never launch through it, and its crash reports
// are addressed to the local machine.
class RunningGameCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        // The instance store is shared by the whole process, so records left by an earlier test
        // are removed first.
        clearInstances();
        host->work = folder.at();
        host->queue = vantor::net::NetQueue::create();
        controller = std::make_unique<GameController>(
            host, vantor::filesystem::default_filesystem(),
            std::make_shared<JavaGameLaunchParts>(
                [](auto, auto, auto, auto&) -> std::shared_ptr<ClientStarter> { return nullptr; }),
            CrashReportSettings{"http://127.0.0.1:9", 100});
        id = addInstance();
        callbacks = std::make_shared<RunningGameCallbacks>(
            id, vantor::filesystem::default_filesystem(), "1.2.3", *controller);
    }

    std::vector<std::string> messages(const std::vector<LogEntry>& entries) {
        std::vector<std::string> texts;
        for (const auto& entry : entries) {
            texts.push_back(entry.message);
        }
        return texts;
    }

    TempFolder folder;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::unique_ptr<GameController> controller;
    std::uint32_t id = 0;
    // Declared after the controller, so this reference is released before the controller it was
    // built with is destroyed.
    std::shared_ptr<RunningGameCallbacks> callbacks;
    std::shared_ptr<RecordingConsumer> consumer = std::make_shared<RecordingConsumer>();
};

TEST_F(RunningGameCallbacksTest, PlainOutputBecomesOneGameEntryPerLine) {
    // The carriage return is dropped with its line feed, the empty line is kept as an entry, and
    // "fou" is held back because its line has not ended. The history therefore has four lines
    // until the next call completes "fourth".
    callbacks->parseLog4jEvent("first\r\nsecond\n\n(Session ID is token:abc)\nfou");
    EXPECT_EQ(callbacks->outputHistory(),
              (std::deque<std::string>{"first", "second", "", "(Session ID is token:###)"}));
    callbacks->parseLog4jEvent("rth\n");
    callbacks->SetLogConsumer(consumer);
    // All five entries were made before a consumer existed, so this also shows that attaching one
    // delivers what was pending.
    ASSERT_TRUE(consumer->waitForCount(5));
    auto entries = consumer->entries();
    EXPECT_EQ(messages(entries), (std::vector<std::string>{"first", "second", "",
                                                           "(Session ID is token:###)", "fourth"}));
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.source, LogEntry::Source::Game);
        EXPECT_EQ(entry.level, LogEntry::Level::Info);
        EXPECT_EQ(entry.logger, "game");
        EXPECT_EQ(entry.thread, "");
    }
}

TEST_F(RunningGameCallbacksTest, Log4jEventsAreParsedOnceWhole) {
    callbacks->enableLog4jParsing();
    const std::string event =
        "<log4j:Event logger=\"L\" timestamp=\"2\" level=\"ERROR\" thread=\"T\">"
        "<log4j:Message>boom</log4j:Message><log4j:Throwable>trace</log4j:Throwable>"
        "</log4j:Event>\n";
    // The event is cut after 20 and after 120 characters. Nothing may become pending until its
    // closing tag has arrived, however the text is split.
    callbacks->parseLog4jEvent(event.substr(0, 20));
    callbacks->parseLog4jEvent(event.substr(20, 100));
    EXPECT_EQ(callbacks->pendingEntryCount(), 0u);
    // The end of the good event and a whole malformed one arrive in a single piece, so both must
    // be handled in one call.
    callbacks->parseLog4jEvent(event.substr(120) + "<log4j:Event><log4j:Message>x</log4j:Event>");
    // An event end cut between two pieces is still found.
    callbacks->parseLog4jEvent("<log4j:Event><log4j:Message>last</log4j:Message></log4j:Ev");
    callbacks->parseLog4jEvent("ent>");

    // The history takes only events that could be parsed; the malformed one is absent from it
    // although the consumer gets its text.
    EXPECT_EQ(callbacks->outputHistory(), (std::deque<std::string>{"boom\ntrace", "last"}));
    callbacks->SetLogConsumer(consumer);
    ASSERT_TRUE(consumer->waitForCount(4));
    auto entries = consumer->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, "boom\ntrace");
    EXPECT_EQ(entries[0].level, LogEntry::Level::Error);
    EXPECT_EQ(entries[0].timestamp.time_since_epoch().count(), 20'000);
    // A malformed event makes two entries: its raw text as an error from the game, then the
    // parser's error name from the launcher's monitor.
    EXPECT_EQ(entries[1].source, LogEntry::Source::Game);
    EXPECT_EQ(entries[1].level, LogEntry::Level::Error);
    EXPECT_EQ(entries[1].logger, "game");
    EXPECT_EQ(entries[1].message, "<log4j:Event><log4j:Message>x</log4j:Event>");
    EXPECT_EQ(entries[2].source, LogEntry::Source::Launcher);
    EXPECT_EQ(entries[2].logger, "monitor");
    EXPECT_EQ(entries[2].thread, "Process Monitor");
    EXPECT_EQ(entries[2].message.rfind("XML_ERROR_", 0), 0u);
    EXPECT_EQ(entries[3].message, "last");
}

TEST_F(RunningGameCallbacksTest, AConsumerGetsTheBacklogAndALaterOneKeepsReceiving) {
    for (int n = 0; n < 100; ++n) {
        callbacks->addLogEntry(LogEntry(LogEntry::Level::Info, "entry " + std::to_string(n)));
    }
    callbacks->SetLogConsumer(consumer);
    ASSERT_TRUE(consumer->waitForCount(100));
    EXPECT_EQ(consumer->entries().front().message, "entry 0");
    // From here on entries must pile up again instead of going to the first consumer.
    callbacks->clearLogConsumer();

    callbacks->addLogEntry(LogEntry(LogEntry::Level::Warn, "while nobody listens"));
    auto second = std::make_shared<RecordingConsumer>();
    callbacks->SetLogConsumer(second);
    ASSERT_TRUE(second->waitForCount(1));
    callbacks->parseLog4jEvent("after\n");
    ASSERT_TRUE(second->waitForCount(2));
    // The second consumer gets only what came after the first was detached; the 100 entries
    // already delivered are not repeated.
    EXPECT_EQ(messages(second->entries()),
              (std::vector<std::string>{"while nobody listens", "after"}));
    EXPECT_EQ(consumer->entries().size(), 100u);
    // Gone with a consumer attached: the flush thread stops before the rest.
    callbacks.reset();
}

TEST_F(RunningGameCallbacksTest, PendingEntriesAndTheHistoryKeepTheirNewestTail) {
    const auto extra = 25u;
    std::string chunk;
    for (std::size_t n = 0; n < RunningGameCallbacks::kMaxPendingEntries + extra; ++n) {
        chunk += "line " + std::to_string(n) + "\n";
    }
    callbacks->parseLog4jEvent(chunk);
    EXPECT_EQ(callbacks->pendingEntryCount(), RunningGameCallbacks::kMaxPendingEntries);
    auto history = callbacks->outputHistory();
    // The history has its own limit on lines, counted apart from the pending entries, and it too
    // drops the oldest first.
    ASSERT_EQ(history.size(), RunningGameCallbacks::kMaxHistoryLines);
    EXPECT_EQ(history.back(),
              "line " + std::to_string(RunningGameCallbacks::kMaxPendingEntries + extra - 1));

    callbacks->SetLogConsumer(consumer);
    ASSERT_TRUE(consumer->waitForCount(RunningGameCallbacks::kMaxPendingEntries));
    EXPECT_EQ(consumer->entries().front().message, "line " + std::to_string(extra));

    // One huge line does not keep the history above its byte bound either.
    callbacks->parseLog4jEvent(std::string(RunningGameCallbacks::kMaxHistoryBytes / 2, 'a') + "\n");
    // The two halves fill the byte bound, and the short lines already in the history would push it
    // over. Older lines have to go, and the newest must be the one that stays.
    callbacks->parseLog4jEvent(std::string(RunningGameCallbacks::kMaxHistoryBytes / 2, 'b') + "\n");
    history = callbacks->outputHistory();
    std::size_t bytes = 0;
    for (const auto& line : history) {
        bytes += line.size();
    }
    EXPECT_LE(bytes, RunningGameCallbacks::kMaxHistoryBytes);
    EXPECT_EQ(history.back()[0], 'b');
}

TEST_F(RunningGameCallbacksTest, AFailedLaunchRemovesItsTemporaryFoldersOnce) {
    auto natives = folder.at() / "bin" / "1234-5678";
    folder.write("bin/1234-5678/lib.so", "native");
    callbacks->addTempFolder(natives);
    // Created before the first report so that it can follow the instance's record through both.
    InstanceWatch watch;
    callbacks->reportLaunchErrors({model::LaunchError(model::LaunchErrors::CANT_EXTRACT_NATIVES)});
    EXPECT_FALSE(std::filesystem::exists(natives.native()));

    // A second report adds its error but removes nothing again.
    folder.write("bin/1234-5678/lib.so", "recreated");
    callbacks->reportLaunchErrors({model::LaunchError(model::LaunchErrors::INTERNAL_ERROR)});
    EXPECT_TRUE(std::filesystem::exists(natives.native()));
    auto record = watch.instance(id);
    ASSERT_TRUE(record);
    // The second report leaves the state as it was and appends its error, so the errors stay in
    // the order they were reported.
    EXPECT_EQ(record->state, GameInstanceState::LaunchFailed);
    ASSERT_EQ(record->errors.size(), 2u);
    EXPECT_EQ(record->errors[0].error, model::LaunchErrors::CANT_EXTRACT_NATIVES);
    EXPECT_EQ(record->errors[1].error, model::LaunchErrors::INTERNAL_ERROR);
}

TEST_F(RunningGameCallbacksTest, LauncherEntriesAlsoGoToTheLaunchersLog) {
    LogCapture log;
    callbacks->addLogEntry(LogEntry(LogEntry::Level::Warn, "Downloading 3 files"));
    // An entry made from just a level and a text comes from the launcher, with "launcher" as its
    // logger and "main" as its thread. The log line shows these before the level and the text.
    EXPECT_TRUE(log.contains("Launcher/launcher (main) Warn Downloading 3 files"));
}

}  // namespace

namespace {

using namespace tarvelund_java;
using namespace callbacks_test;
using model::GameInstanceState;

// Adds a shorthand that reads the current consumer, which matters because a test may replace the
// consumer for each case. It hides the base fixture's function of the same name.
class ExitHandlingTest : public RunningGameCallbacksTest {
protected:
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const auto& entry : consumer->entries()) {
            texts.push_back(entry.message);
        }
        return texts;
    }
};

// Both cases print the crash marker, yet only the nonzero code counts as a crash. The second code
// does not fit a signed 32-bit number: 0xC0000005 is 3221225477, and subtracting 4294967296 gives
// the -1073741819 in the message. A negative code is thus a crash too.
TEST_F(ExitHandlingTest, TheExitCodeDecidesACrashWhateverTheOutputSays) {
    auto report = folder.write("crash-reports/crash.txt", "report");
    struct Case {
        std::int32_t exitCode;
        GameInstanceState state;
        std::string entry;
    } cases[] = {
        {0, GameInstanceState::Ended, "Process ended with exit code 0"},
        {static_cast<std::int32_t>(0xC0000005u), GameInstanceState::Crashed,
         "Process crashed with exit code -1073741819"},
    };
    for (const auto& item : cases) {
        // Only the first end of a game is acted on, so each case needs its own instance and
        // callbacks, and its own consumer to keep the messages apart.
        consumer = std::make_shared<RecordingConsumer>();
        id = addInstance();
        callbacks = std::make_shared<RunningGameCallbacks>(
            id, vantor::filesystem::default_filesystem(), "1.2.3", *controller);
        InstanceWatch watch;
        // Named, but never inside the game folder these callbacks know of.
        callbacks->parseLog4jEvent(std::string(kGameCrashMarker) + report.native() + "\n");
        callbacks->SetLogConsumer(consumer);
        callbacks->onProcessExit(item.exitCode);
        ASSERT_TRUE(watch.waitForState(id, item.state));
        // Read without another wait: the exit entry has to be with the consumer by the time the
        // instance reaches its final state.
        EXPECT_EQ(messages().back(), item.entry);
        auto record = watch.instance(id);
        // A crash record exists only for the crash. Its report is empty because the named file was
        // refused, but the version is still filled in.
        EXPECT_EQ(record->crash.has_value(), item.state == GameInstanceState::Crashed);
        if (record->crash) {
            EXPECT_EQ(record->crash->versionId, "1.2.3");
            EXPECT_EQ(record->crash->crashReport, "");
        }
    }
}

TEST_F(ExitHandlingTest, OnlyTheFirstEndRemovesTheFoldersAndReportsTheClose) {
    auto natives = folder.at() / "bin" / "natives";
    folder.write("bin/natives/lib.so", "native");
    callbacks->addTempFolder(natives);
    int closes = 0;
    std::mutex mutex;
    std::condition_variable closed;
    auto process = Process::create(vantor::filesystem::default_filesystem(), folder.at(),
                                   vantor::filesystem::path::from_native("/bin/sh"),
                                   {"-c", "echo '(Session ID is token:abc)'; exit 0"});
    // A shell stands in for the game, so output and exit come from a real process. The close
    // function gets a null crash for a normal end, and the mutex guards the counter because the
    // call comes from another thread.
    ASSERT_TRUE(callbacks->monitorProcess(process, [&](std::shared_ptr<model::CrashData> crash) {
        EXPECT_FALSE(crash);
        std::lock_guard lock(mutex);
        ++closes;
        closed.notify_all();
    }));
    {
        std::unique_lock lock(mutex);
        // The checks below rely on this wait: the folder must already be gone when the close is
        // reported.
        ASSERT_TRUE(closed.wait_for(lock, std::chrono::seconds(60), [&] { return closes == 1; }));
    }
    EXPECT_FALSE(std::filesystem::exists(natives.native()));
    EXPECT_EQ(callbacks->outputHistory().front(), "(Session ID is token:###)");

    // Later ends find nothing to do: no second close, no second removal, and a
    // launch error now leaves the ended instance failed but removes nothing.
    folder.write("bin/natives/lib.so", "again");
    callbacks->onProcessExit(0);
    callbacks->onProcessExit(3);
    callbacks->reportLaunchErrors({model::LaunchError(model::LaunchErrors::INTERNAL_ERROR)});
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(std::filesystem::exists(natives.native()));

    // An instance that failed stays failed when its game then ends normally.
    InstanceWatch watch;
    callbacks->onProcessExit(0);
    EXPECT_EQ(watch.instance(id)->state, GameInstanceState::LaunchFailed);
}

}  // namespace
