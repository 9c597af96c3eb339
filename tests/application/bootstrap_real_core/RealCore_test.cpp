// A start as the user makes it: the bootstrap loads the real core library,
// whose browser shell opens the main window on the launcher type's packaged
// page; closing that window ends the core and then the bootstrap.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/application/bootstrap_real_core/ScreenWindows.h"
#include "tests/fixtures/bootstrap_tree/BootstrapTree.h"
#include "tests/fixtures/content_service/ContentService.h"
#include "tests/fixtures/xvfb/XvfbDisplay.h"

namespace real_core_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vantor::test::BootstrapTree;

// The title the packaged page gives itself.
std::string pageTitle(const std::string& app) {
    const std::string page = BootstrapTree::readFile(fs::path(PAGES_FOLDER) / app / "index.html");
    std::smatch match;
    if (!std::regex_search(page, match, std::regex("<title>([^<]*)</title>"))) {
        return {};
    }
    return match[1];
}

class RealCore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PRODUCT_CORE_HAS_SHELL) {
            GTEST_SKIP() << "this build's core has no browser shell";
        }
        display = test_fixtures::ensureXvfbDisplay();
        tree.setEnvironment("VANTOR_UPDATE_MANIFEST_URL", content.productUrl());
        tree.setEnvironment("DISPLAY", display);
        tree.setEnvironment("GDK_BACKEND", "x11");
        tree.setEnvironment("NO_AT_BRIDGE", "1");
        fs::create_directories(tree.applicationFolder() / "game");
        fs::create_symlink(PRODUCT_CORE_LIBRARY, tree.applicationFolder() / "game/liblauncher.so");
    }

    std::string log() const {
        return BootstrapTree::readFile(tree.workFolder() / "launcher_log.txt");
    }

    vantor::test::ContentService content;
    BootstrapTree tree{BOOTSTRAP_PROGRAM};
    std::string display;
};

TEST_F(RealCore, TheShellShowsTheMainPageAndClosingItEndsTheRun) {
    const std::string title = pageTitle("quellmar-launcher");
    ASSERT_FALSE(title.empty());
    ScreenWindows screen(display);
    const auto started = tree.start(tree.program(), {"--skipUpdate"});

    const auto window = screen.waitForWindow(started.pid, title, std::chrono::seconds(120));
    if (!window) {
        const auto run = tree.wait(started, std::chrono::seconds(5));
        FAIL() << "no window titled \"" << title << "\"; exit " << run.exitCode << "\n"
               << BootstrapTree::readFile(started.error) << "\n"
               << log();
    }
    // The page's text is drawn, not just the window's background.
    EXPECT_TRUE(screen.waitForPainting(*window, 100, std::chrono::seconds(60)));
    screen.requestClose(*window);

    const auto run = tree.wait(started, std::chrono::seconds(120));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    const std::string lines = log();
    EXPECT_THAT(lines, HasSubstr("Main window has been opened"));
    EXPECT_THAT(lines, HasSubstr("Shutting down!"));
    EXPECT_THAT(lines, HasSubstr("Launcher ended with 0"));
}

TEST_F(RealCore, ClosingTheWindowWhileTheProductServiceHoldsItsAnswerEndsInBoundedTime) {
    // The second game's product manifest is asked for at once and never
    // answered while the window is open and closed.
    const std::string productManifest =
        "/v1/products/quellmar-beta/" +
        vantor::test::ContentService::sha1Of("quellmar-beta_windows-x64_release") +
        "/windows-x64.json";
    auto held = content.loopback().serveGated(productManifest, "{}");
    tree.setEnvironment("VANTOR_PRODUCTS_URL", content.loopback().httpUrl("/v1/products"));
    const std::string title = pageTitle("quellmar-launcher");
    ScreenWindows screen(display);
    const auto started = tree.start(tree.program(), {"--skipUpdate"});
    const auto window = screen.waitForWindow(started.pid, title, std::chrono::seconds(120));
    ASSERT_TRUE(window) << log();
    ASSERT_TRUE(held->waitForInFlight(1, std::chrono::seconds(60))) << log();
    screen.requestClose(*window);

    // Waiting for the held answer would take the net queue's 60 s low-speed
    // limit, and the service holds it longer than this wait.
    const auto run = tree.wait(started, std::chrono::seconds(45));
    EXPECT_EQ(run.exitCode, 0) << run.standardError << "\n" << log();
    const std::string lines = log();
    EXPECT_THAT(lines, HasSubstr("Stopping ProductManager.."));
    EXPECT_THAT(lines, HasSubstr("ProductManager was stopped successfully"));
    EXPECT_THAT(lines, HasSubstr("Every thread of the launcher core has ended"));
    EXPECT_THAT(lines, HasSubstr("Launcher ended with 0"));
    held->open();
}

// A display that cannot be opened: the person who started the launcher is
// told why on standard error, and the core answers a failure.
TEST_F(RealCore, ADisplayThatCannotBeOpenedIsSaid) {
    tree.setEnvironment("DISPLAY", ":65000");
    const auto run = tree.run({"--skipUpdate"});
    EXPECT_THAT(run.standardError,
                HasSubstr("The launcher's window cannot be shown: the display \":65000\" could "
                          "not be opened"));
    EXPECT_THAT(log(), HasSubstr("Failed to start the browser"));
    EXPECT_THAT(log(), HasSubstr("Launcher ended with 1"));
}

}  // namespace
}  // namespace real_core_test
