// The browser's handling of the pages' messages, with a recording browser in
// place of a web view: method answers, refusals of outside pages, renderer
// log lines, log listeners and file dialogs answered by a scripted chooser.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/logging/SentryLogSites.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"
#include "launcher/cef_ui/bridge/GtkFileDialogRunner.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/launcher/cef_ui/bridge/BridgeTestParts.h"
#include "tests/support/log_capture/ProcessLog.h"

namespace {

using bridge_test::RecordingBrowser;
using bridge_test::Table;

// Feeds BrowserMessageHandler the messages a page's renderer would send and reads its replies from
// a RecordingBrowser. The fixture calls the handler directly on the test's thread; from there
// method calls go through the ControllerInterface to the sample operations, listener requests to a
// recording hook and dialogs to ScriptedDialogs. Answers produced within the call can be read at
// once with sent, while those from background tasks or file reads need waitForMessages. The task
// runtime starts before the handler is built, and the handler goes before the tasks and the
// runtime stop.
bool logContains(const std::string& text) {
    return test_support::ProcessLog::contains(text);
}

// Counting, unlike a plain search, also notices a line that was written twice.
std::size_t linesWith(const std::string& text) {
    return test_support::ProcessLog::count(text);
}

// Replaces one sensitive text, as the error-report client's blacklist does.
class Scrubber final : public sentry::ReportReceiver {
public:
    void addBreadcrumb(sentry::PendingBreadcrumb) override {}
    void sendEvent(const std::string&) override {}
    std::string scrub(const std::string& text) override {
        std::string out = text;
        // Each round searches from the start again; the loop ends because the three dots can't
        // become part of a new match.
        for (auto at = out.find("hunter22"); at != std::string::npos; at = out.find("hunter22")) {
            out.replace(at, 8, "...");
        }
        return out;
    }
};

// Answers each dialog with the next scripted path list, on the UI thread.
class ScriptedDialogs final : public bridge::FileDialogRunner {
public:
    std::vector<bridge::FileDialogRequest> requests;
    std::vector<std::vector<std::string>> answers;
    // Dismisses the dialog before returning, so a test can look at the outcome without waiting for
    // a user. Scripted answers are used up from front to back, and once none are left the dialog
    // ends with an empty path list, as if nothing had been chosen.
    void run(CefRefPtr<CefBrowser>, const bridge::FileDialogRequest& request,
             std::shared_ptr<bridge::FileDialogCallback> callback) override {
        requests.push_back(request);
        auto paths = answers.empty() ? std::vector<std::string>{} : answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        // The index goes back one higher than it came, so a test can tell the chooser's reported
        // filter from the one the page asked for.
        callback->OnFileDialogDismissed(request.selectedFilter + 1, paths);
    }
};

class BrowserMessageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::registerModelTypes();
        test_support::ProcessLog::install();
        test_support::ProcessLog::clear();
        cef_layer::TaskRuntime::start();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders; remove_all then clears leftovers from an earlier run that had the same
        // id.
        folder = std::filesystem::temp_directory_path() /
                 ("bridge_handler_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        bridge::BrowserMessageHandler::Parts parts;
        parts.controller =
            std::make_shared<bridge::ControllerInterface>(table, table->table, table->tasks);
        parts.fileDialogs = dialogs;
        parts.registerLogListener = [this](CefRefPtr<CefBrowser> browser, int id) {
            // The raw pointer is only compared with page's address later, and page lives as long
            // as the fixture.
            registered.emplace_back(browser.get(), id);
        };
        handler = std::make_shared<bridge::BrowserMessageHandler>(std::move(parts));
    }
    void TearDown() override {
        handler.reset();
        table->tasks.shutdown();
        cef_layer::TaskRuntime::stop();
        // The overload with an error code keeps a failed clean-up from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Passes on the handler's own result because the tests check it: method calls give true, while
    // a renderer log line gives false even though it was written.
    bool receive(const CefRefPtr<CefBrowser>& browser, const std::string& name,
                 const std::function<void(CefListValue&)>& fill) {
        auto message = CefProcessMessage::Create(name);
        fill(*message->GetArgumentList());
        return handler->OnProcessMessageReceived(browser, PID_RENDERER, message);
    }

    // A method call carries the method's name at 0, the caller's id at 1 and the parameters as
    // JSON text at 2. The answer repeats the id, which is how a page matches it to its call.
    bool runMethod(const CefRefPtr<CefBrowser>& browser, const std::string& name, int id,
                   const std::string& parameters) {
        return receive(browser, bridge::kRunMethod, [&](CefListValue& a) {
            a.SetString(0, name);
            a.SetInt(1, id);
            a.SetString(2, parameters);
        });
    }

    std::shared_ptr<Table> table = std::make_shared<Table>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<bridge::BrowserMessageHandler> handler;
    std::vector<std::pair<CefBrowser*, int>> registered;
    std::filesystem::path folder;
    std::shared_ptr<RecordingBrowser> page =
        std::make_shared<RecordingBrowser>("vantor://launcher/index.html");
    // Differs from page in its address alone, so a different outcome for the same message comes
    // from the address check.
    std::shared_ptr<RecordingBrowser> outside =
        std::make_shared<RecordingBrowser>("http://127.0.0.1:8080/index.html");
};

struct Result {
    int id;
    bool success;
    std::string text;
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. The text at 2 is
// the JSON result on success and the error message on failure.
Result resultOf(const CefRefPtr<CefProcessMessage>& message) {
    EXPECT_EQ(message->GetName(), bridge::kMethodResult);
    auto a = message->GetArgumentList();
    EXPECT_EQ(a->GetSize(), 3u);
    return {a->GetInt(0), a->GetBool(1), a->GetString(2)};
}

TEST_F(BrowserMessageHandlerTest, EveryCallGetsOneAnswerWithItsId) {
    EXPECT_TRUE(runMethod(page, "echo", 4, R"({"key":"k","value":"v"})"));
    EXPECT_TRUE(runMethod(page, "refuse", 5, R"({"key":"x"})"));
    // No parameter record: index 2 is never read.
    EXPECT_TRUE(runMethod(page, "poke", 6, "garbage"));
    EXPECT_TRUE(runMethod(page, "nothingLikeThis", 7, "{}"));
    EXPECT_TRUE(runMethod(page, "explode", 8, ""));
    // These five calls are answered before runMethod returns, so the replies can be read without
    // waiting and lie in call order.
    auto sent = page->sent();
    ASSERT_EQ(sent.size(), 5u);
    Result echo = resultOf(sent[0]);
    EXPECT_EQ(echo.id, 4);
    EXPECT_TRUE(echo.success);
    EXPECT_EQ(echo.text, "{\n\t\"id\" : \"k=v\"\n}");
    Result refused = resultOf(sent[1]);
    EXPECT_EQ(refused.id, 5);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.text, "refused x");
    Result poke = resultOf(sent[2]);
    EXPECT_TRUE(poke.success);
    // The wrapper in the page resolves without a value when the text is empty, so an operation
    // without a result needs no JSON.
    EXPECT_EQ(poke.text, "");
    Result unknown = resultOf(sent[3]);
    EXPECT_EQ(unknown.id, 7);
    // An unknown name still gets an answer; without one, the promise in the page would stay
    // pending.
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.text, "Unknown method");
    Result exploded = resultOf(sent[4]);
    EXPECT_FALSE(exploded.success);
    EXPECT_EQ(exploded.text, "table on fire");
}

TEST_F(BrowserMessageHandlerTest, AsynchronousAnswersFollowCompletion) {
    runMethod(page, "heldOpen", 1, "");
    runMethod(page, "later", 2, R"({"id":9})");
    runMethod(page, "laterThrows", 3, "");
    // Three calls are out, but heldOpen can't answer before held gets its value. Waiting for three
    // messages here would run into the deadline.
    auto sent = page->waitForMessages(2);
    ASSERT_EQ(sent.size(), 2u);
    // The two background answers may arrive in either order, so their ids are compared as a set.
    std::set<int> ids = {resultOf(sent[0]).id, resultOf(sent[1]).id};
    EXPECT_EQ(ids, (std::set<int>{2, 3}));
    for (const auto& message : sent) {
        Result r = resultOf(message);
        EXPECT_EQ(r.text, r.id == 2 ? "{\n\t\"value\" : true\n}" : "disk gone");
        EXPECT_EQ(r.success, r.id == 2);
    }
    // The first call is answered last, when its operation ends.
    table->owner.held.set_value(
        controller::MethodResult<controller::BoolResult>::failure("Failed to install product"));
    sent = page->waitForMessages(3);
    ASSERT_EQ(sent.size(), 3u);
    Result last = resultOf(sent[2]);
    EXPECT_EQ(last.id, 1);
    EXPECT_FALSE(last.success);
    EXPECT_EQ(last.text, "Failed to install product");
}

TEST_F(BrowserMessageHandlerTest, OutsidePagesAreRefused) {
    int before = table->owner.calls;
    EXPECT_TRUE(runMethod(outside, "echo", 3, R"({"key":"k","value":"v"})"));
    auto sent = outside->sent();
    ASSERT_EQ(sent.size(), 1u);
    Result refused = resultOf(sent[0]);
    EXPECT_EQ(refused.id, 3);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.text, bridge::kRefusedPageText);
    // The unchanged count shows that the operation never ran, not merely that its result was
    // withheld.
    EXPECT_EQ(table->owner.calls, before);

    EXPECT_TRUE(
        receive(outside, bridge::kRegisterLogListener, [](CefListValue& a) { a.SetInt(0, 4); }));
    EXPECT_TRUE(registered.empty());

    EXPECT_TRUE(receive(outside, bridge::kOpenFileDialog, [](CefListValue& a) {
        a.SetInt(0, bridge::FILE_DIALOG_OPEN);
        a.SetInt(4, 2);
    }));
    EXPECT_TRUE(dialogs->requests.empty());
    sent = outside->sent();
    // The two messages are the method's refusal and the dialog's; the refused listener request got
    // no reply.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]->GetName(), bridge::kOpenFileDialogCallback);
    // A refused dialog looks to the page like one closed without a choice: no content and an empty
    // path list.
    EXPECT_FALSE(sent[1]->GetArgumentList()->GetBool(1));
    EXPECT_EQ(sent[1]->GetArgumentList()->GetList(2)->GetSize(), 0u);
}

TEST_F(BrowserMessageHandlerTest, RendererLinesAreScrubbedAndWrittenOnce) {
    Scrubber scrubber;
    // The receiver is a local object connected by pointer, so it has to be disconnected again
    // before the test ends.
    sentry::connectReportReceiver(&scrubber);
    const std::string line = "[Info: 10:00:00: Page.cpp(3)] password hunter22 typed";
    bool handled = receive(page, bridge::kLog, [&](CefListValue& a) { a.SetString(0, line); });
    sentry::connectReportReceiver(nullptr);
    EXPECT_FALSE(handled);
    // One line with the replaced text shows both that scrubbing came before writing and that the
    // line wasn't written a second time.
    EXPECT_EQ(linesWith("[Info: 10:00:00: Page.cpp(3)] password ... typed"), 1u);
    EXPECT_FALSE(logContains("hunter22"));
}

TEST_F(BrowserMessageHandlerTest, LogListenersAttachTheirPage) {
    EXPECT_TRUE(
        receive(page, bridge::kRegisterLogListener, [](CefListValue& a) { a.SetInt(0, 7); }));
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0], std::make_pair(static_cast<CefBrowser*>(page.get()), 7));
    EXPECT_TRUE(logContains("Register game instance log listener using token:  7"));
    EXPECT_FALSE(receive(page, "open_text_file", [](CefListValue&) {}));
    EXPECT_FALSE(receive(page, "open_directory", [](CefListValue&) {}));
}

TEST_F(BrowserMessageHandlerTest, FileDialogsCreateTheirFolderAndAnswerWithPaths) {
    // Neither a nor b exists yet, so the handler has to create several levels. For a save dialog
    // the last part is a file name and must not become a folder or a file.
    auto target = folder / "a" / "b" / "save.txt";
    dialogs->answers = {{(folder / "one").string(), (folder / "two").string()}};
    receive(page, bridge::kOpenFileDialog, [&](CefListValue& a) {
        // A dialog request holds the mode at 0, title at 1, default path at 2, accept filters at
        // 3, selected filter at 4 and, at 5, whether the chosen file's content is wanted.
        a.SetInt(0, bridge::FILE_DIALOG_SAVE);
        a.SetString(1, "Save it");
        a.SetString(2, target.string());
        CefListValue filters;
        filters.SetString(0, ".txt");
        filters.SetString(1, "image/*");
        a.SetList(3, filters);
        a.SetInt(4, 1);
        a.SetBool(5, false);
    });
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_EQ(dialogs->requests.size(), 1u);
    const auto& request = dialogs->requests[0];
    EXPECT_EQ(request.mode, bridge::FILE_DIALOG_SAVE);
    EXPECT_EQ(request.title, "Save it");
    EXPECT_EQ(request.defaultPath, target.string());
    EXPECT_EQ(request.acceptFilters, (std::vector<std::string>{".txt", "image/*"}));
    EXPECT_EQ(request.selectedFilter, 1);
    auto sent = page->sent();
    ASSERT_EQ(sent.size(), 1u);
    auto a = sent[0]->GetArgumentList();
    // Filter 1 was requested, the scripted chooser reported 1 + 1, and the page receives that 2.
    EXPECT_EQ(a->GetInt(0), 2);
    // False means that a list of paths follows at 2. With true, 2 is a single path and 3 holds the
    // file's bytes.
    EXPECT_FALSE(a->GetBool(1));
    ASSERT_EQ(a->GetList(2)->GetSize(), 2u);
    EXPECT_EQ(a->GetList(2)->GetString(0), (folder / "one").string());
    EXPECT_EQ(a->GetList(2)->GetString(1), (folder / "two").string());

    // A folder dialog makes the whole path; an empty path makes nothing.
    receive(page, bridge::kOpenFileDialog, [&](CefListValue& a) {
        a.SetInt(0, bridge::FILE_DIALOG_OPEN_FOLDER);
        a.SetString(2, (folder / "c" / "d").string());
    });
    EXPECT_TRUE(std::filesystem::is_directory(folder / "c" / "d"));
    // Only the mode is set, so the path that was left out has to reach the chooser as an empty
    // string.
    receive(page, bridge::kOpenFileDialog, [&](CefListValue& a) { a.SetInt(0, 0); });
    EXPECT_EQ(dialogs->requests.back().defaultPath, "");
}

TEST_F(BrowserMessageHandlerTest, ReadFileDialogsSendTheContentFromTheFileThread) {
    auto file = folder / "data.bin";
    // The explicit length keeps the two bytes after the embedded zero. Since 0xff is never valid
    // in UTF-8, the content also checks that the bytes aren't handled as text.
    const std::string bytes("A\0B\xff", 4);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // handler reads them.
    std::ofstream(file, std::ios::binary) << bytes;
    auto empty = folder / "empty.bin";
    std::ofstream(empty, std::ios::binary).flush();
    // Each dialog below takes the next entry: a file with content, an empty file, a missing file,
    // then two files at once.
    dialogs->answers = {{file.string()},
                        {empty.string()},
                        {(folder / "missing.bin").string()},
                        {file.string(), empty.string()}};
    auto readFile = [&](CefListValue& a) {
        a.SetInt(0, 0);
        a.SetBool(5, true);
    };
    receive(page, bridge::kOpenFileDialog, readFile);
    auto sent = page->waitForMessages(1);
    ASSERT_EQ(sent.size(), 1u);
    auto a = sent[0]->GetArgumentList();
    EXPECT_TRUE(a->GetBool(1));
    EXPECT_EQ(a->GetString(2), file.string());
    auto content = a->GetValue(3).GetBinary();
    EXPECT_EQ(std::string(content.begin(), content.end()), bytes);

    receive(page, bridge::kOpenFileDialog, readFile);
    sent = page->waitForMessages(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1]->GetArgumentList()->GetBool(1));
    // An empty file still arrives as binary data of length zero, which keeps it apart from a
    // failed read.
    EXPECT_EQ(sent[1]->GetArgumentList()->GetValue(3).GetType(), VTYPE_BINARY);
    EXPECT_TRUE(sent[1]->GetArgumentList()->GetValue(3).GetBinary().empty());

    receive(page, bridge::kOpenFileDialog, readFile);
    sent = page->waitForMessages(3);
    ASSERT_EQ(sent.size(), 3u);
    // A failed read is answered with no content and no paths, so the page isn't left waiting; the
    // cause shows up only in the log.
    EXPECT_FALSE(sent[2]->GetArgumentList()->GetBool(1));
    EXPECT_EQ(sent[2]->GetArgumentList()->GetList(2)->GetSize(), 0u);
    EXPECT_TRUE(logContains("Couldn't read file "));

    // Two files chosen: their paths, nothing read.
    receive(page, bridge::kOpenFileDialog, readFile);
    sent = page->waitForMessages(4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_FALSE(sent[3]->GetArgumentList()->GetBool(1));
    EXPECT_EQ(sent[3]->GetArgumentList()->GetList(2)->GetSize(), 2u);
}

TEST_F(BrowserMessageHandlerTest, TheRendererLearnsTheMethods) {
    CefListValue extra;
    handler->addRendererExtraInfo(extra);
    // The encoded method list lies at 0 of the extra info. Comparing with the table's own size
    // avoids a fixed count that each new operation would break.
    auto methods = bridge::decodeInterfaceMethods(*extra.GetList(0));
    ASSERT_TRUE(methods);
    EXPECT_EQ(methods->size(), table->table.size());
}

}  // namespace

namespace {

TEST(AcceptFilters, ReadAsTheDesktopChooserNeedsThem) {
    struct Case {
        const char* filter;
        const char* name;
        std::vector<std::string> mimeTypes;
        std::vector<std::string> patterns;
    };
    // Text before a bar is the display name, and the items after it are split at semicolons;
    // without a bar the filter is its own name. An item with a slash is a MIME type, one with a
    // leading dot gets a star in front, a lone star stays a pattern, and empty items are dropped.
    // Images|.png;.jpg;image/gif thus gives the patterns *.png and *.jpg and the type image/gif.
    const Case cases[] = {
        {".png", ".png", {}, {"*.png"}},
        {"image/*", "image/*", {"image/*"}, {}},
        {"Images|.png;.jpg;image/gif", "Images", {"image/gif"}, {"*.png", "*.jpg"}},
        {"Anything|*", "Anything", {}, {"*"}},
        {"Empty|;;", "Empty", {}, {}},
    };
    for (const Case& c : cases) {
        bridge::AcceptFilter parsed = bridge::parseAcceptFilter(c.filter);
        EXPECT_EQ(parsed.name, c.name) << c.filter;
        EXPECT_EQ(parsed.mimeTypes, c.mimeTypes) << c.filter;
        EXPECT_EQ(parsed.patterns, c.patterns) << c.filter;
    }
}

}  // namespace
