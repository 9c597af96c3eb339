// A game instance's log reaching its log window's page: the real browser
// process, WebKit's web processes with the launcher's extension, the packaged
// log page and the Java test game run by the real game controller. The log
// page's method answers come back to it, and closing the window takes its
// feed off the game.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"
#include "launcher/cef_ui/bridge/LogWindowRegistrar.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/parts/JavaGameLaunchParts.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/game_watch/GameWatch.h"
#include "tests/fixtures/real_game/NativesOnlyStarter.h"
#include "tests/fixtures/real_game/RealGameController.h"
#include "tests/launcher/cef_ui/bridge_pages/SanitizedWebProcesses.h"
#include "tests/launcher/cef_ui/shell/ShellFixture.h"
#include "tests/support/controller/VersionsWriter.h"

namespace log_feed_test {
namespace {

struct Table {
    test_support::VersionsWriter owner;
    controller::TaskRunner tasks{"log_feed_test"};
    controller::MethodTable table;
    Table() {
        controller::bindMethod(table, "addChannel", owner,
                               &test_support::VersionsWriter::addChannel, tasks);
    }
};

// What the shell asked of the game's session; UI thread only.
struct SessionRecord {
    std::vector<std::weak_ptr<LogConsumer>> attached;
    std::vector<LogConsumer*> detached;
    game_test::CallCounter gameEnds;
};

// The Java game's session over the real game controller, which starts the
// test game itself; it records the log consumers it is handed and passes
// them on.
class TestGameSession final : public client::GameSession {
public:
    TestGameSession(std::shared_ptr<game_test::LoopbackLaunchHost> host,
                    std::shared_ptr<SessionRecord> record)
        : record_(std::move(record)) {
        auto parts = std::make_shared<tarvelund_java::JavaGameLaunchParts>(
            [](auto, std::shared_ptr<tarvelund_java::TarvelundInstance> instance,
               std::shared_ptr<tarvelund_java::GameCallbacks> callbacks, auto&) {
                return std::make_shared<game_test::NativesOnlyStarter>(
                    std::move(instance), std::move(callbacks), game_test::StarterOptions{});
            },
            [] { return nullptr; });
        games = std::make_unique<tarvelund_java::GameController>(
            std::move(host), vantor::filesystem::default_filesystem(), parts);
    }

    bool isIdle() override { return games->canShutdown(); }
    void setShutdownCheckCallback(std::function<void()> callback) override {
        games->setGameClosedCallback([callback, ended = record_->gameEnds.function()] {
            ended();
            callback();
        });
    }
    void setShowMainWindowCallback(std::function<void()> callback) override {
        games->setGameCrashedCallback(std::move(callback));
    }
    void AttachLogConsumer(std::uint32_t instanceId,
                           std::shared_ptr<LogConsumer> consumer) override {
        record_->attached.push_back(consumer);
        games->AttachLogConsumer(instanceId, std::move(consumer));
    }
    void DetachLogConsumer(const std::shared_ptr<LogConsumer>& consumer) override {
        record_->detached.push_back(consumer.get());
        games->DetachLogConsumer(consumer);
    }

    std::unique_ptr<tarvelund_java::GameController> games;

private:
    std::shared_ptr<SessionRecord> record_;
};

class LogFeedTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        bridge_page_test::prepareWebProcessEnvironment();
        webExtensionsDirectory = VANTOR_TEST_EXTENSION_FOLDER;
        model::registerModelTypes();
        host->work = vantor::filesystem::path::from_native((folder / "work").string());
        host->javaRuntime = vantor::filesystem::path::from_native(JAVA_RUNTIME);
        gameGoes = folder / "game-goes";
        controller->gameSessionFactory = [this]() -> std::unique_ptr<client::GameSession> {
            if (!withGameSession) {
                return nullptr;
            }
            auto made = std::make_unique<TestGameSession>(host, record);
            session = made.get();
            return made;
        };
        auto owned = table;
        auto registrations = logPages;
        controller->bridgeFactory = [owned, registrations] {
            bridge::BrowserMessageHandler::Parts parts;
            parts.controller =
                std::make_shared<bridge::ControllerInterface>(owned, owned->table, owned->tasks);
            parts.sync = std::make_shared<bridge::BrowserSync>();
            parts.sync->start();
            // The product's registrar, watched for the browsers it is given.
            parts.registerLogListener = [registrations, product = bridge::logWindowRegistrar()](
                                            CefRefPtr<CefBrowser> browser, int id) {
                registrations->push_back(browser);
                product(browser, id);
            };
            return std::make_shared<bridge::BrowserMessageHandler>(std::move(parts));
        };
    }
    void TearDown() override {
        // A game still waiting ends, so the controller's teardown finds it gone.
        letTheGameEnd();
        if (session != nullptr && !session->isIdle()) {
            record->gameEnds.waitForCalls(1);
        }
        ShellTest::TearDown();
        table->tasks.shutdown();
    }

    CefRefPtr<CefBrowser> openMainWindow() {
        startUi(2);
        ui->showMainWindow();
        CefRefPtr<CefBrowser> browser = mainBrowser();
        waitForScript(browser, "typeof TVLauncher", "object");
        return browser;
    }

    client::RootWindowManager* manager() { return ui->mainContext()->GetRootWindowManager(); }

    // Starts the test game, which logs its lines and then waits for
    // letTheGameEnd; answers its instance id.
    std::uint32_t launchTestGame(int lines) {
        return game_test::launchTestGame(
            *session->games, TEST_GAME_JAR,
            {"--lines", std::to_string(lines), "--wait-for", gameGoes.string()});
    }

    void letTheGameEnd() { std::ofstream(gameGoes) << "go"; }

    // Opens the instance's log window the way the controller's showLog does
    // and answers the browser whose page registered from it.
    CefRefPtr<CefBrowser> openLogWindow(std::uint32_t instanceId) {
        std::size_t before = logPages->size();
        if (!controller->showLog) {
            ADD_FAILURE() << "the main context gave the controller no show-log callback";
            return nullptr;
        }
        controller->showLog(instanceId);
        waitFor([&] { return logPages->size() > before; }, "the log page's registration");
        return logPages->size() > before ? logPages->back() : nullptr;
    }

    std::shared_ptr<game_test::LoopbackLaunchHost> host =
        std::make_shared<game_test::LoopbackLaunchHost>();
    std::shared_ptr<SessionRecord> record = std::make_shared<SessionRecord>();
    TestGameSession* session = nullptr;
    bool withGameSession = true;
    std::filesystem::path gameGoes;
    std::shared_ptr<Table> table = std::make_shared<Table>();
    std::shared_ptr<std::vector<CefRefPtr<CefBrowser>>> logPages =
        std::make_shared<std::vector<CefRefPtr<CefBrowser>>>();
};

// The log page's line with that message: its source, classes and whether
// its time reads as a clock time; "none" while there is none.
std::string lineWith(const std::string& message) {
    return "(function() { var lines = document.querySelectorAll('#log-lines .log-line'); "
           "for (var i = 0; i < lines.length; i++) { var l = lines[i]; "
           "if (l.querySelector('.message').textContent === '" +
           message +
           "') { return l.getAttribute('data-source') + ' ' + l.className + ' ' + "
           "/^\\d\\d:\\d\\d:\\d\\d$/.test(l.querySelector('.time').textContent); } } "
           "return 'none'; })()";
}

TEST_F(LogFeedTest, AGamesLinesReachItsLogPageAndThePagesAnswersComeBackToIt) {
    auto mainPage = openMainWindow();
    ASSERT_NE(session, nullptr);
    auto id = launchTestGame(3);
    auto token = std::to_string(id);

    // A page outside a log window gets no feed.
    EXPECT_EQ(
        evaluate(mainPage, "TVLauncher.setLogListener(" + token + ", function() {}) === undefined"),
        "true");
    ASSERT_TRUE(waitFor(
        [&] {
            return shell_test::logContains("Register game instance log listener using token:  " +
                                           token);
        },
        "the main page's registration"));
    EXPECT_TRUE(record->attached.empty());

    auto logPage = openLogWindow(id);
    ASSERT_NE(logPage, nullptr);
    EXPECT_TRUE(shell_test::logContains(" for instanceId " + token));
    ASSERT_EQ(record->attached.size(), 1u);
    waitForScript(logPage, lineWith("[main/INFO]: line 3"), "Game log-line level-info true");
    EXPECT_EQ(evaluate(logPage, lineWith("[main/INFO]: Test game starting")),
              "Game log-line level-info true");
    EXPECT_EQ(evaluate(logPage, "location.search"), "?token=" + token);

    // An answer queued behind the model synchronisation goes to the log
    // window that asked, not to the main window.
    EXPECT_EQ(evaluate(logPage,
                       "TVLauncher.addChannel('from-log').then(function() { return 'answered'; })"),
              "answered");

    // Lines keep coming while the window is attached: the launcher's own
    // line on the game's end.
    letTheGameEnd();
    waitForScript(logPage, lineWith("Process ended with exit code 0"),
                  "Launcher log-line level-info true");
    EXPECT_TRUE(record->gameEnds.waitForCalls(1));
}

TEST_F(LogFeedTest, ClosingTheLogWindowTakesItsFeedOffTheGame) {
    openMainWindow();
    ASSERT_NE(session, nullptr);
    auto id = launchTestGame(2);
    auto logPage = openLogWindow(id);
    ASSERT_NE(logPage, nullptr);
    waitForScript(logPage, lineWith("[main/INFO]: line 2"), "Game log-line level-info true");
    ASSERT_EQ(record->attached.size(), 1u);
    std::weak_ptr<LogConsumer> feed = record->attached[0];
    LogConsumer* feedAddress = feed.lock().get();

    auto window = manager()->FindWindowForBrowser(logPage->GetIdentifier());
    ASSERT_NE(window, nullptr);
    window->Close(false);
    window.reset();
    ASSERT_TRUE(waitFor([] { return shell_test::logContains("A log window has been closed: "); },
                        "the log window's end"));
    // Taken off the running game: nobody holds the feed any more.
    ASSERT_EQ(record->detached.size(), 1u);
    EXPECT_EQ(record->detached[0], feedAddress);
    EXPECT_TRUE(feed.expired());
    EXPECT_FALSE(shell_test::logContains("Failed to DetachLogConsumer"));

    letTheGameEnd();
    EXPECT_TRUE(record->gameEnds.waitForCalls(1));
    EXPECT_EQ(record->detached.size(), 1u);
}

// Without the Java game's session a log page's registration reaches no game:
// the second game's launcher has none by design, the others report it; the
// window's end then detaches nothing.
TEST_F(LogFeedTest, WithoutAJavaGameSessionARegistrationReachesNoGame) {
    struct Case {
        std::int32_t launcherType;
        bool reported;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.launcherType);
        withGameSession = false;
        startUi(c.launcherType);
        auto logPage = openLogWindow(17);
        ASSERT_NE(logPage, nullptr);
        EXPECT_EQ(shell_test::logContains(
                      "Failed to AttachLogConsumer because we failed to GetGameController."),
                  c.reported);
        // Nothing was attached, so nothing is detached when the window goes.
        auto window = manager()->FindWindowForBrowser(logPage->GetIdentifier());
        ASSERT_NE(window, nullptr);
        window->Close(false);
        window.reset();
        ASSERT_TRUE(
            waitFor([] { return shell_test::logContains("A log window has been closed: "); },
                    "the log window's end"));
        EXPECT_FALSE(shell_test::logContains("Failed to DetachLogConsumer"));
        ui.reset();
        shell_test::clearLog();
    }
}

}  // namespace
}  // namespace log_feed_test
