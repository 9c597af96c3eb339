// Shell pieces that need no display: the packaged-pages provider over
// archives of the test's own, the process type, the browser settings, the
// load-error page, the crash reload rule and a browser that cannot start.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/cef_ui/shell/CefUI.h"
#include "launcher/cef_ui/shell/ClientHandler.h"
#include "launcher/cef_ui/shell/PackagedUiProvider.h"
#include "launcher/cef_ui/shell/ProcessType.h"
#include "tests/fixtures/zip_bytes/ZipBytes.h"
#include "tests/launcher/cef_ui/shell/ShellFixture.h"

namespace shell_test {
namespace {

// Runs a resource manager with a single packaged-pages provider and no browser. A test picks the
// archive with useArchive, queues requests, and lets waitAll run the main context until their
// callbacks have filled in the answers.
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The task runtime must run before a test makes requests, and the log starts empty because
        // one test counts its lines.
        cef_layer::TaskRuntime::start();
        clearLog();
    }
    void TearDown() override {
        // The manager lets go of its provider while the task runtime is still running.
        manager.reset();
        cef_layer::TaskRuntime::stop();
    }

    // The provider receives only a pointer and a length, so the loader's own copy of the shared
    // pointer keeps the bytes alive even if the fixture's is replaced.
    void useArchive(std::string bytes) {
        archive = std::make_shared<std::string>(std::move(bytes));
        auto data = archive;
        manager = CefResourceManager::Create();
        manager->AddProvider(client::PackagedUiProvider::create(
                                 "vantor://", vantor::filesystem::default_filesystem(),
                                 [data] {
                                     return client::PackagedResource{data->data(), data->size()};
                                 }),
                             50, "local_launcher_ui");
    }

    // The callback writes the other fields first and done last, so read them only once done is
    // true.
    struct Answer {
        std::atomic<bool> done{false};
        std::string body;
        std::string mime;
        bool answered = false;
    };

    // The callback keeps a reference to the answer, so the answer must stay alive until waitAll
    // has seen it done. A null order means the arrival is not recorded.
    void request(const std::string& url, Answer& answer, std::vector<std::string>* order) {
        auto cefRequest = CefRequest::Create();
        cefRequest->SetURL(url);
        manager->StartRequest(
            cefRequest, [&answer, order, url, cefRequest](CefRefPtr<CefResourceHandler> handler) {
                // Noted before the handler is looked at, so a request that is passed on has its
                // place in the order too.
                if (order != nullptr) {
                    order->push_back(url);
                }
                // No handler means the provider passed the request on; answered then stays false
                // and the body empty.
                if (handler) {
                    // The handler is read to its end right here, so there is nothing to continue
                    // or cancel later.
                    struct Nothing : CefCallback {
                        void Continue() override {}
                        void Cancel() override {}
                    };
                    auto callback = std::make_shared<Nothing>();
                    answer.answered = handler->ProcessRequest(cefRequest, callback);
                    auto response = std::make_shared<CefResponse>();
                    std::int64_t length;
                    std::string redirect;
                    handler->GetResponseHeaders(response, length, redirect);
                    answer.mime = response->GetMimeType();
                    char buffer[256];
                    int read = 0;
                    // Bodies longer than 256 bytes arrive in several rounds, each appending only
                    // the bytes it read.
                    while (handler->ReadResponse(buffer, sizeof buffer, read, callback)) {
                        answer.body.append(buffer, static_cast<std::size_t>(read));
                    }
                }
                answer.done = true;
            });
    }

    void waitAll(std::initializer_list<Answer*> answers) {
        // The answers may finish in any order; each check goes over all of them and stops at the
        // first one still open.
        cef_layer::runMainContextUntil([&] {
            for (auto* a : answers) {
                if (!a->done) {
                    return false;
                }
            }
            return true;
        });
    }

    std::shared_ptr<std::string> archive;
    CefRefPtr<CefResourceManager> manager;
};

// The requests are made back to back without running the main context in between, so later ones
// arrive before the earlier ones have been waited for.
TEST_F(ProviderTest, RequestsDuringTheLoadAreAnsweredInArrivalOrder) {
    useArchive(test_fixtures::zipBytes({{"launcher/index.html", "<html>page</html>"},
                                        {"launcher/js/app.js", "var a = 1;"},
                                        {"log/index.html", "log page"}}));
    std::vector<std::string> order;
    Answer page, script, log, missing, other;
    request("vantor://launcher/index.html", page, &order);
    request("vantor://launcher/js/app.js", script, &order);
    request("vantor://log/index.html?token=17#end", log, &order);
    request("vantor://launcher/missing.css", missing, &order);
    // Left out of the order, which covers the provider's own scheme only.
    request("https://example.invalid/launcher/index.html", other, nullptr);
    waitAll({&page, &script, &log, &missing, &other});
    // The order holds the full addresses, although query and fragment are ignored when the entry
    // is looked up.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "vantor://launcher/index.html", "vantor://launcher/js/app.js",
                         "vantor://log/index.html?token=17#end", "vantor://launcher/missing.css"}));
    EXPECT_EQ(page.body, "<html>page</html>");
    EXPECT_EQ(page.mime, "text/html");
    EXPECT_EQ(script.body, "var a = 1;");
    EXPECT_EQ(script.mime, "text/javascript");
    EXPECT_EQ(log.body, "log page");
    EXPECT_FALSE(missing.answered) << "a missing entry is passed on";
    EXPECT_FALSE(other.answered) << "another scheme is not taken";
}

// Two requests are made before any wait and a third after both were answered, so the failure must
// neither be logged again nor leave a later request hanging.
TEST_F(ProviderTest, NotAnArchiveIsLoggedOnceAndEveryRequestPassesOn) {
    useArchive("definitely not a zip");
    Answer first, second;
    request("vantor://launcher/index.html", first, nullptr);
    request("vantor://launcher/index.html", second, nullptr);
    waitAll({&first, &second});
    Answer third;
    request("vantor://launcher/index.html", third, nullptr);
    waitAll({&third});
    EXPECT_FALSE(first.answered || second.answered || third.answered);
    int lines = 0;
    cef_layer::runMainContextUntil([&] {
        // Counted afresh on each check, or a single line would be counted again every time round.
        // The wait is needed because the line may reach the log after the answers.
        lines = 0;
        for (const auto& line : logLines()) {
            if (line.find("Couldn't load packaged UI! Archive is empty or not an archive.") !=
                std::string::npos) {
                ++lines;
            }
        }
        return lines > 0;
    });
    EXPECT_EQ(lines, 1);
}

TEST_F(ProviderTest, CopyBeforeAnyRequestSaysTheUiIsNotAvailable) {
    auto data = std::make_shared<std::string>(test_fixtures::zipBytes({{"a/b.txt", "x"}}));
    // The archive is valid, but the provider is in no manager and gets no request, so nothing has
    // asked for it to be loaded. The copy then reports an error naming the entry and does not
    // wait.
    auto provider = client::PackagedUiProvider::create(
        "vantor://", vantor::filesystem::default_filesystem(), [data] {
            return client::PackagedResource{data->data(), data->size()};
        });
    auto error = provider->copyFile("a/b.txt", vantor::filesystem::path::from_native("/tmp/x"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, model::LaunchErrors::CANT_COPY_FILE);
    EXPECT_EQ(error->details.value_or(""), "UI isn't available yet.");
    EXPECT_EQ(error->name.value_or(""), "a/b.txt");
    ASSERT_TRUE(error->file);
    EXPECT_EQ(client::packagedEntryName("vantor://log/index.html?token=1", "vantor://"),
              "log/index.html");
    // The name ends at whichever mark comes first. Here that is the fragment, and cutting only at
    // the question mark would leave "a/b#c".
    EXPECT_EQ(client::packagedEntryName("vantor://a/b#c?d", "vantor://"), "a/b");
}

// The first argument is the program name, and without a type switch the process is the browser.
// Values are compared with case, so "Renderer" is Other, as is a type with no value of its own
// here.
TEST(ProcessType, FromTheTypeSwitch) {
    const std::pair<std::vector<std::string>, ui::ProcessType> cases[] = {
        {{"launcher"}, ui::ProcessType::Browser},
        {{"launcher", "--type=renderer"}, ui::ProcessType::Renderer},
        {{"launcher", "--type=zygote"}, ui::ProcessType::Zygote},
        {{"launcher", "--type=gpu-process"}, ui::ProcessType::Other},
        {{"launcher", "--type=Renderer"}, ui::ProcessType::Other},
    };
    for (const auto& [argv, expected] : cases) {
        auto line = CefCommandLine::CreateCommandLine();
        line->InitFromArguments(argv);
        EXPECT_EQ(ui::getProcessType(*line), expected) << argv.back();
    }
}

// A null, wrong or empty code leaves command line switches disabled.
TEST(BrowserSettings, SwitchesOnlyWithTheBuildsAccessCode) {
    EXPECT_EQ(ui::CefUI::browserSettings(nullptr, "").command_line_args_disabled, 1);
    EXPECT_EQ(ui::CefUI::browserSettings("wrong", "").command_line_args_disabled, 1);
    EXPECT_EQ(ui::CefUI::browserSettings("", "").command_line_args_disabled, 1);
    // Whether this code is accepted depends on how the tests were built; the macro tells which
    // result to expect.
    EXPECT_EQ(
        ui::CefUI::browserSettings("tidy-otter-maple-lantern-quiet", "").command_line_args_disabled,
        VANTOR_TEST_EXPECTS_ACCESS_CODE ? 0 : 1);
    EXPECT_EQ(ui::CefUI::browserSettings(nullptr, "").no_sandbox, 1);
}

// Without a display the browser cannot start: the start fails instead of
// going on as if the launcher had come up. In a process of its own, so that
// this process's browser layer stays untouched.
TEST(CefUIStart, ABrowserThatCannotStartFailsTheStart) {
    // In this style GoogleTest starts the test program anew for the child instead of only forking,
    // so the child does not inherit the state of threads already running here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the result: 3 for the expected failed start, 0 if the start
    // claimed success, and 4 if a context remained or run returned something other than 0. The
    // inner block destroys the UI before the last exit, since std::exit does not destroy local
    // objects. The environment changes stay in the child.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("GDK_BACKEND", "x11", 1);
            auto shell = std::make_shared<TestShellController>();
            ui::CefUI::Options options;
            options.adapter = [shell](std::shared_ptr<controller::LauncherController>) {
                return shell;
            };
            std::int32_t started = 0;
            {
                ui::CefUI ui(vantor::filesystem::default_filesystem(), 0, nullptr, options);
                started = ui.initialize(nullptr);
                // Nothing was started, so nothing is left to run or shut down.
                if (ui.mainContext() != nullptr || ui.run() != 0) {
                    std::exit(4);
                }
            }
            std::exit(started == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(LoadErrorPage, EscapesTheAddressAndTheErrorText) {
    // Markup in both the address and the error text must come out as plain text. Each character is
    // escaped once: "<" becomes "&lt;" and not "&amp;lt;", which replacing "&" after the others
    // would give.
    std::string page = client::loadErrorPage(
        "https://x.invalid/<script>alert(1)</script>?a=1&b=\"2\"", "<b>bad</b> & worse", -105);
    EXPECT_EQ(page,
              "<html><body bgcolor=\"white\"><h2>Failed to load URL "
              "https://x.invalid/&lt;script&gt;alert(1)&lt;/script&gt;?a=1&amp;b=&quot;2&quot; "
              "with error &lt;b&gt;bad&lt;/b&gt; &amp; worse (-105).</h2></body></html>");
}

TEST(CrashReload, OnlyWhenAnotherPageWasShown) {
    struct Case {
        const char* startup;
        const char* current;
        bool reload;
    };
    const Case cases[] = {
        {"vantor://launcher/index.html", "vantor://launcher/index.html", false},
        {"vantor://launcher/index.html", "vantor://launcher/index.html#settings", false},
        {"vantor://launcher/index.html", "VANTOR://Launcher/index.html?x=1", false},
        {"vantor://launcher/index.html", "https://example.invalid/", true},
        {"vantor://launcher/index.html", "", false},
        {"", "https://example.invalid/", false},
        {"chrome://crash", "https://example.invalid/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::shouldReloadAfterCrash(c.startup, c.current), c.reload)
            << c.startup << " / " << c.current;
    }
}

}  // namespace
}  // namespace shell_test
