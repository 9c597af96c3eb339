// Model synchronisation without a display: recording browsers stand for the
// main window and another window; the layer's task runtime is the UI thread.

#include <gtest/gtest.h>

#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bridge/BrowserSync.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/Versions.h"
#include "tests/launcher/cef_ui/bridge/BridgeTestParts.h"

namespace {

using bridge_test::RecordingBrowser;

// Drives a BrowserSync from the test's own thread. SetUp registers the model types, then starts
// the task runtime, then the sync. Updates go out only while a test runs the main context, so a
// test can pile up changes and answers first and then check the order in which the recording
// browsers received them.
class BrowserSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::registerModelTypes();
        cef_layer::TaskRuntime::start();
        // The main window is looked up through this callback instead of being fixed at
        // construction, so a test can swap mainBrowser under a running sync. Each lookup is
        // counted in asked.
        sync = std::make_shared<bridge::BrowserSync>([this] {
            ++asked;
            return mainBrowser;
        });
        sync->start();
    }
    void TearDown() override {
        // The sync goes first, while the runtime it schedules its work on still exists.
        sync.reset();
        cef_layer::TaskRuntime::stop();
    }
    // Runs the UI thread until the browser has `count` messages.
    std::vector<CefRefPtr<CefProcessMessage>> runUntil(RecordingBrowser& browser,
                                                       std::size_t count) {
        // On a timeout the messages received so far are returned, so callers check the size before
        // they index.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        cef_layer::runMainContextUntil([&] {
            return browser.sent().size() >= count || std::chrono::steady_clock::now() > deadline;
        });
        return browser.sent();
    }
    std::vector<std::string> namesIn(const CefRefPtr<CefProcessMessage>& update) {
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(update->GetName(), bridge::kUpdateAppModel);
        std::vector<std::string> names;
        auto list = update->GetArgumentList();
        // The names stand at the even positions, so a list of two arguments gives one name and an
        // empty list gives none.
        for (std::size_t i = 0; i < list->GetSize(); i += 2) {
            names.push_back(list->GetString(i));
        }
        return names;
    }

    // Must stay declared before mainBrowser, which is initialised from it.
    std::shared_ptr<RecordingBrowser> main =
        std::make_shared<RecordingBrowser>("vantor://launcher/index.html");
    CefRefPtr<CefBrowser> mainBrowser = main;
    std::shared_ptr<bridge::BrowserSync> sync;
    int asked = 0;
};

// The main window's messages by index: 0 is the first run, 1 the update for the ten writes, 2 its
// answer, 3 the empty update and 4 the full one.
TEST_F(BrowserSyncTest, BurstsBecomeOneUpdateAndAnswersFollowIt) {
    // The first run after start.
    auto sent = runUntil(*main, 1);
    ASSERT_EQ(sent.size(), 1u);
    for (int i = 0; i < 10; ++i) {
        ModelDataStore<model::DownloadQueue>::Accessor downloads;
        downloads.write();
    }
    auto other = std::make_shared<RecordingBrowser>("vantor://log/index.html?token=2");
    auto answer = CefProcessMessage::Create(bridge::kMethodResult);
    auto mainAnswer = CefProcessMessage::Create(bridge::kMethodResult);
    sync->sendDependentMessage(other, answer);
    sync->sendDependentMessage(main, mainAnswer);
    // The main context has not run since the writes, so the update is still pending and the answer
    // has to be held back behind it.
    EXPECT_TRUE(other->sent().empty());
    sent = runUntil(*main, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(namesIn(sent[1]), std::vector<std::string>{"downloads"});
    EXPECT_EQ(sent[2], mainAnswer);
    // A queued answer keeps its own browser.
    ASSERT_EQ(other->sent().size(), 1u);
    EXPECT_EQ(other->sent()[0], answer);

    // Nothing pending: an answer goes at once; a run without changes still
    // sends an (empty) update; a full run sends all thirteen in order.
    sync->sendDependentMessage(other, answer);
    // Checked without running the main context, which shows that the message was sent inside the
    // call itself.
    EXPECT_EQ(other->sent().size(), 2u);
    sync->scheduleSync();
    sent = runUntil(*main, 4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(namesIn(sent[3]).empty());
    sync->requestFullSync();
    sync->scheduleSync();
    sent = runUntil(*main, 5);
    ASSERT_EQ(sent.size(), 5u);
    auto names = namesIn(sent[4]);
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names.front(), "modelInfo");
    EXPECT_EQ(names.back(), "skins");
}

TEST_F(BrowserSyncTest, WaitsForTheMainWindowAndSkipsOutsidePages) {
    // Cleared before the main context first runs, so the run that start() asked for finds no
    // window either.
    mainBrowser = nullptr;
    {
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write().availableChannels = {"x"};
    }
    auto other = std::make_shared<RecordingBrowser>("vantor://log/index.html");
    sync->sendDependentMessage(other, CefProcessMessage::Create(bridge::kMethodResult));
    // Several retries pass; the answer waits with the update.
    int before = asked;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    cef_layer::runMainContextUntil(
        [&] { return asked >= before + 3 || std::chrono::steady_clock::now() > deadline; });
    EXPECT_GE(asked, before + 3);
    EXPECT_TRUE(other->sent().empty());
    mainBrowser = main;
    auto sent = runUntil(*main, 1);
    ASSERT_EQ(sent.size(), 1u);
    auto names = namesIn(sent[0]);
    // This is also the first run after start, so other models may be in the update; only the
    // presence of the changed one is checked.
    EXPECT_NE(std::find(names.begin(), names.end(), "versions"), names.end());
    EXPECT_EQ(other->sent().size(), 1u);

    // An outside page in the main window gets no models.
    auto outside = std::make_shared<RecordingBrowser>("https://127.0.0.1:9/");
    mainBrowser = outside;
    sync->scheduleSync();
    // Answers follow the update they wait for, so this one's arrival marks the point by which the
    // outside page would have been sent its models.
    sync->sendDependentMessage(other, CefProcessMessage::Create(bridge::kMethodResult));
    runUntil(*other, 2);
    EXPECT_TRUE(outside->sent().empty());
}

}  // namespace
