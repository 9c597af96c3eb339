// Launcher pages calling the launcher through TVLauncher, with the real
// browser process, WebKit's web processes and the launcher's extension in
// them: promises settle with the exact answers, outside pages get nothing,
// file dialogs answer through a scripted chooser, renderer log lines reach
// the browser's log.

#include <filesystem>
#include <fstream>

#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/launcher/cef_ui/bridge_pages/SanitizedWebProcesses.h"
#include "tests/launcher/cef_ui/shell/ShellFixture.h"
#include "tests/support/controller/SampleOperations.h"
#include "tests/support/controller/VersionsWriter.h"

namespace bridge_page_test {
namespace {

using controller::MethodResult;

// Holds what the pages call: the sample operations, a writer that changes the versions store, and
// the method table both are bound into. Members are destroyed in reverse order, so the method
// table and the task runner go before the two objects they were bound to.
struct Table {
    test_support::SampleOperations owner;
    test_support::VersionsWriter writer;
    controller::TaskRunner tasks{"page_test"};
    controller::MethodTable table;
    Table() {
        test_support::bindSampleOperations(table, owner, tasks);
        controller::bindMethod(table, "addChannel", writer,
                               &test_support::VersionsWriter::addChannel, tasks);
    }
};

// Stands in for the file chooser. Each request is recorded and then answered at once with the
// paths in answer, so a test sets answer before the page asks. An empty list counts as a cancelled
// dialog, and the selected filter is handed back unchanged.
class ScriptedDialogs final : public bridge::FileDialogRunner {
public:
    std::vector<bridge::FileDialogRequest> requests;
    std::vector<std::string> answer;
    void run(CefRefPtr<CefBrowser>, const bridge::FileDialogRequest& request,
             std::shared_ptr<bridge::FileDialogCallback> callback) override {
        // Recorded before the callback runs, so the request is already there when the page's own
        // callback reports back.
        requests.push_back(request);
        callback->OnFileDialogDismissed(request.selectedFilter, answer);
    }
};

// Puts a real bridge behind the launcher's pages. The shell's controller calls the factory to make
// a message handler, which passes page calls to the shared table, file dialogs to the scripted
// chooser and log listener registrations to a plain list. Tests then evaluate scripts in the page
// and compare the resulting text.
class BridgePageTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        prepareWebProcessEnvironment();
        webExtensionsDirectory = VANTOR_TEST_EXTENSION_FOLDER;
        model::registerModelTypes();
        // The factory captures copies of these shared pointers and not the fixture, so the
        // handlers it makes reach the same objects the tests inspect.
        auto owned = table;
        auto chooser = dialogs;
        auto listeners = registered;
        controller->bridgeFactory = [owned, chooser, listeners] {
            bridge::BrowserMessageHandler::Parts parts;
            parts.controller =
                std::make_shared<bridge::ControllerInterface>(owned, owned->table, owned->tasks);
            parts.fileDialogs = chooser;
            // Each handler gets a sync of its own, started here before the handler exists, while
            // the table, the chooser and the list are shared by all handlers.
            parts.sync = std::make_shared<bridge::BrowserSync>();
            parts.sync->start();
            parts.registerLogListener = [listeners](CefRefPtr<CefBrowser>, int id) {
                listeners->push_back(id);
            };
            return std::make_shared<bridge::BrowserMessageHandler>(std::move(parts));
        };
    }
    // The shell is taken down before the runner stops, the reverse of the order in which they came
    // up.
    void TearDown() override {
        ShellTest::TearDown();
        table->tasks.shutdown();
    }

    CefRefPtr<CefBrowser> openLauncherPage() {
        startUi(2);
        ui->showMainWindow();
        CefRefPtr<CefBrowser> browser = mainBrowser();
        // Showing the window does not mean its page is ready. Waiting for the object ensures that
        // the page's later calls find TVLauncher.
        waitForScript(browser, "typeof TVLauncher", "object");
        return browser;
    }

    std::shared_ptr<Table> table = std::make_shared<Table>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<std::vector<int>> registered = std::make_shared<std::vector<int>>();
};

// A promise's outcome as one text.
std::string settled(const std::string& call) {
    // Both handlers go to one then, so an error thrown while formatting a value is not mistaken
    // for a rejection of the call. JSON.stringify gives undefined for undefined, hence "resolved
    // undefined" for a method without a result. A rejection also reports whether the reason is a
    // real Error, so "rejected true disk gone" means an Error with that message.
    return call +
           ".then(function(v) { return 'resolved ' + JSON.stringify(v); }, function(e) { return "
           "'rejected ' + (e instanceof Error) + ' ' + e.message; })";
}

TEST_F(BridgePageTest, PromisesSettleWithTheControllersAnswers) {
    auto browser = openLauncherPage();
    struct Case {
        const char* call;
        const char* outcome;
    };
    const Case cases[] = {
        {"TVLauncher.echo('k', 'v')", R"(resolved {"id":"k=v"})"},
        {"TVLauncher.refuse('x')", "rejected true refused x"},
        {"TVLauncher.poke()", "resolved undefined"},
        {"TVLauncher.later(5)", R"(resolved {"value":true})"},
        {"TVLauncher.later('five')",
         "rejected true Failed to parse parameters to async run method 'later'"},
        {"TVLauncher.laterThrows()", "rejected true disk gone"},
    };
    for (const Case& c : cases) {
        // The promise is built in the page and evaluate returns its settled text, so each case
        // covers the whole way to the controller and back.
        EXPECT_EQ(evaluate(browser, settled(c.call)), c.outcome) << c.call;
    }
    // Two calls are open at once, and each answer must reach its own promise. The false for 1,
    // against the true for 5 above, shows that the argument arrived.
    EXPECT_EQ(evaluate(browser,
                       "Promise.all([TVLauncher.later(1), TVLauncher.echo('a', 'b')])"
                       ".then(function(all) { return JSON.stringify(all); })"),
              R"([{"value":false},{"id":"a=b"}])");
    EXPECT_EQ(evaluate(browser, "TVLauncher.sha1('abc')"),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A wrong argument throws inside the call, so a plain try and catch sees it; a rejected
    // promise would pass through and give "no".
    EXPECT_EQ(evaluate(browser,
                       "(function() { try { TVLauncher.sha1(1); return 'no'; } catch (e) { return "
                       "e.message; } })()"),
              "TVLauncher.sha1: expected one string");
    EXPECT_EQ(evaluate(browser, "Object.keys(appData).length + ' ' + typeof appData.users"),
              "13 object");
    // The listener is added before the trigger, because an event dispatched during the call would
    // otherwise be missed.
    EXPECT_EQ(evaluate(browser,
                       "new Promise(function(done) { window.addEventListener('coreEvent.users', "
                       "function(e) { done(e.type + ' ' + e.detail.id); }); "
                       "TVLauncher.triggerUpdateEvent('coreEvent.users'); })"),
              "coreEvent.users coreEvent.users");
}

// The window stays the launcher's own throughout, so it is the document's address that decides
// whether the launcher's objects appear.
TEST_F(BridgePageTest, OutsidePagesGetNoLauncherObject) {
    auto browser = openLauncherPage();
    // A document at an outside address in the launcher's own window.
    browser->GetMainFrame()->LoadString("<html><body>outside</body></html>",
                                        "https://127.0.0.1:9/outside.html");
    // Waits for the outside text first, since a script evaluated too early could still run in the
    // launcher page being replaced.
    waitForScript(browser, "document.body ? document.body.textContent : ''", "outside");
    EXPECT_EQ(browser->GetMainFrame()->GetURL(), "https://127.0.0.1:9/outside.html");
    EXPECT_EQ(evaluate(browser,
                       "typeof TVLauncher + ' ' + typeof appData + ' ' + "
                       "typeof __vantorNative"),
              "undefined undefined undefined");
    // Back on a launcher page, the object is there again.
    browser->GetMainFrame()->LoadURL("vantor://launcher/index.html");
    waitForScript(browser, "typeof TVLauncher", "object");
    // An actual call shows that the connection works again, which the object's type alone would
    // not prove.
    EXPECT_EQ(evaluate(browser, settled("TVLauncher.echo('a', 'b')")), R"(resolved {"id":"a=b"})");
}

TEST_F(BridgePageTest, OutsidePagesCannotFrameOrRedirectIntoLauncherPages) {
    vantor::test::LoopbackService outside;
    outside.serveBytes("/frames.html",
                       "<html><body>framing<iframe src=\"vantor://launcher/index.html\" "
                       "onload=\"document.title = 'framed'\"></iframe></body></html>",
                       "text/html");
    outside.serveRedirect("/redirect", "vantor://launcher/index.html");
    outside.serveBytes("/landed.html", "<html><body>landed</body></html>", "text/html");
    auto browser = openLauncherPage();
    // Taken after the launcher page is up, so calls that page made while loading do not count.
    const int before = table->owner.calls.load();

    // A frame of a launcher page in an outside page, then a redirect from an
    // outside address into one; the page landed on last shows both are done.
    browser->GetMainFrame()->LoadURL(outside.httpUrl("/frames.html"));
    waitForScript(browser, "document.body ? document.body.textContent : ''", "framing");
    EXPECT_EQ(evaluate(browser, "typeof TVLauncher + ' ' + typeof __vantorNative"),
              "undefined undefined");
    browser->GetMainFrame()->LoadURL(outside.httpUrl("/redirect"));
    // The request count shows that the browser did follow the address and was given the redirect,
    // so the checks after it are not made too early.
    waitFor([&] { return outside.requestCount("/redirect") == 1; }, "the redirect's request");
    // The load may not have settled yet, so the check only rules out a launcher object and does
    // not insist on one particular page.
    EXPECT_NE(evaluate(browser, "typeof TVLauncher"), "object");
    browser->GetMainFrame()->LoadURL(outside.httpUrl("/landed.html"));
    waitForScript(browser, "document.body ? document.body.textContent : ''", "landed");

    EXPECT_EQ(evaluate(browser, "typeof TVLauncher"), "undefined");
    // No launcher page came up in either: nothing was given a launcher
    // object, and no native call was answered.
    EXPECT_FALSE(shell_test::logContains("Created new context frame (not main)"));
    EXPECT_EQ(table->owner.calls.load(), before);
    // Searching backwards from position 0 can only match at the start, so 0 would mean a launcher
    // address.
    EXPECT_NE(browser->GetMainFrame()->GetURL().rfind("vantor:", 0), 0u);
}

TEST_F(BridgePageTest, FileDialogsAnswerWithPathsOrContent) {
    auto file = folder / "chosen.txt";
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the dialog reads them.
    std::ofstream(file, std::ios::binary) << "hi!";
    auto browser = openLauncherPage();
    dialogs->answer = {file.string()};
    // In this mode the page gets the path, the content in base64 and the filter index: the three
    // bytes of "hi!" become "aGkh", and 0 is the filter index the chooser handed back.
    EXPECT_EQ(evaluate(browser,
                       "new Promise(function(done) { TVLauncher.openFileDialog({mode: 'read_file', "
                       "title: 'Pick', filters: ['.txt'], onSuccess: function(p, c, f) { done(p + "
                       "' ' + c + ' ' + f); }}); })"),
              file.string() + " aGkh 0");
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->requests[0].title, "Pick");
    EXPECT_EQ(dialogs->requests[0].acceptFilters, std::vector<std::string>{".txt"});

    // The second file is never created. This mode passes on the paths as an array and no content,
    // so the result is two paths and filter 0.
    dialogs->answer = {file.string(), (folder / "other.txt").string()};
    EXPECT_EQ(evaluate(browser,
                       "new Promise(function(done) { TVLauncher.openFileDialog({mode: "
                       "'open_multiple_files', onSuccess: function(p, f) { done(p.length + ' ' + "
                       "f); }}); })"),
              "2 0");
    dialogs->answer = {};
    // No mode is given here. Both callbacks are supplied, so the text shows which of the two an
    // empty answer leads to.
    EXPECT_EQ(evaluate(browser,
                       "new Promise(function(done) { TVLauncher.openFileDialog({onSuccess: "
                       "function() { done('chosen'); }, onCancelled: function() { "
                       "done('cancelled'); }}); })"),
              "cancelled");
}

TEST_F(BridgePageTest, RendererLinesAndLogListenersReachTheBrowser) {
    auto browser = openLauncherPage();
    // The call returns before the browser process has handled it, which is why the registration is
    // waited for separately.
    EXPECT_EQ(evaluate(browser, "TVLauncher.setLogListener(5, function() {}) === undefined"),
              "true");
    waitFor([&] { return !registered->empty(); }, "the listener's registration");
    EXPECT_EQ(*registered, std::vector<int>{5});
    EXPECT_TRUE(shell_test::logContains("Register game instance log listener using token:  5"));
    // Lines the web process wrote before its page existed come through too.
    waitFor([] { return shell_test::logContains("Javascript bridge extended."); },
            "the web process's log line");
    waitFor([] { return shell_test::logContains("Creating renderer context"); },
            "the context line");
}

TEST_F(BridgePageTest, MovesThroughTheHistoryAreRefused) {
    auto browser = openLauncherPage();
    browser->GetMainFrame()->LoadURL("vantor://log/index.html?token=3");
    waitForScript(browser, "location.href", "vantor://log/index.html?token=3");
    // Without an earlier entry GoBack would have nothing to do, and the refusal could not be
    // tested.
    ASSERT_TRUE(browser->CanGoBack());
    browser->GoBack();
    // The address is the same before the attempt and after a refusal, so only the log line tells
    // that the attempt has been dealt with.
    waitFor([] { return shell_test::logContains("Refused a back or forward navigation to "); },
            "the refusal");
    EXPECT_EQ(evaluate(browser, "location.href"), "vantor://log/index.html?token=3");
    // A link is followed.
    evaluate(browser,
             "(function() { location.href = 'vantor://launcher/index.html'; return 1; })()");
    waitForScript(browser, "location.href", "vantor://launcher/index.html");
}

// The page's view of a method that writes a store: the event and the new
// content come before the promise settles.
std::string channelCall(const std::string& channel) {
    // An event is counted only if appData already holds the new channel when it fires. The text
    // returned is that count and the full channel list at the time the promise settles, so "1
    // beta" means one event, with the new content in place, before the answer. The channel goes
    // into the script as it is, so it must not contain a quote.
    return "new Promise(function(done) { var seen = 0; window.addEventListener("
           "'coreEvent.versions', function(e) { if (e.detail.id === 'coreEvent.versions' && "
           "appData.versions.availableChannels.indexOf('" +
           channel + "') >= 0) { seen++; } }); TVLauncher.addChannel('" + channel +
           "').then(function() { done(seen + ' ' + appData.versions.availableChannels.join()); "
           "}); })";
}

TEST_F(BridgePageTest, ModelChangesReachThePageBeforeTheAnswer) {
    {
        // The store is shared by the whole process, so channels left by other tests are removed
        // before the page takes its first copy. The braces end the accessor's life before the UI
        // starts.
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write().availableChannels.clear();
    }
    auto browser = openLauncherPage();
    EXPECT_EQ(evaluate(browser, channelCall("beta")), "1 beta");
    // A reload: the earlier page's watchers are gone, each event fires once,
    // and the new page starts from the process's copy.
    evaluate(browser, "(function() { window.beforeReload = true; return 1; })()");
    browser->Reload();
    waitForScript(browser,
                  "typeof window.beforeReload + ' ' + typeof TVLauncher + ' ' + "
                  "appData.versions.availableChannels.join()",
                  "undefined object beta");
    // The count must still be 1 after the reload, since a second delivery of the same event would
    // make it 2. The list shows that the channel from before the reload was kept.
    EXPECT_EQ(evaluate(browser, channelCall("gamma")), "1 beta,gamma");
}

}  // namespace
}  // namespace bridge_page_test
