// The shell under a private display: the launcher's page from the packaged
// archive, extraction of packaged files and the shutdown decision.

#include <cairo.h>

#include <fstream>
#include <iterator>

#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "tests/launcher/cef_ui/shell/ShellFixture.h"

namespace shell_test {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using ShellPageTest = ShellTest;

TEST_F(ShellPageTest, MainWindowShowsTheLauncherTypesPage) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {2, "Ready: launcher"}, {0, "Ready: java-launcher"}, {1, "Ready: quellmar-launcher"}};
    for (const auto& [type, text] : cases) {
        startUi(type);
        ASSERT_TRUE(controller->uiInitialized);
        ASSERT_NE(ui->mainContext()->GetRootWindowManager(), nullptr);
        ui->showMainWindow();
        auto browser = mainBrowser();
        ASSERT_TRUE(browser);
        // The page's own script ran: its style and script came from the
        // archive too.
        waitForScript(browser, "document.getElementById('status').textContent", text);
        EXPECT_EQ(evaluate(browser, "getComputedStyle(document.body).backgroundColor"),
                  "rgb(30, 30, 30)");
        EXPECT_EQ(evaluate(browser, "window.isSecureContext ? 'secure' : 'insecure'"), "secure");
        ui.reset();
    }
}

TEST_F(ShellPageTest, SnapshotOfThePageIsAPng) {
    startUi(2);
    ui->showMainWindow();
    auto browser = mainBrowser();
    waitForScript(browser, "document.getElementById('status').textContent", "Ready: launcher");
    auto png = folder / "page.png";
    bool done = false;
    bool ok = false;
    cef_layer::snapshotToPng(browser, png.string(), [&](bool written) {
        ok = written;
        done = true;
    });
    waitFor([&] { return done; }, "the snapshot");
    ASSERT_TRUE(ok);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_GE(cairo_image_surface_get_width(image), 800);
    // A corner of the page shows its dark background.
    cairo_surface_flush(image);
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    std::uint32_t corner = *reinterpret_cast<const std::uint32_t*>(pixels);
    EXPECT_EQ(corner & 0xFFFFFFu, 0x1E1E1Eu);
    cairo_surface_destroy(image);
}

TEST_F(ShellPageTest, AddressesNameArchiveEntries) {
    startUi(2);
    ui->showMainWindow();
    auto browser = mainBrowser();
    waitForScript(browser, "document.getElementById('status').textContent", "Ready: launcher");

    // Query and fragment are not part of the entry name.
    loadAndWaitForScript(browser, "vantor://log/index.html?token=42#bottom",
                         "document.getElementById('status').textContent + location.search",
                         "Ready: log?token=42");

    // A missing entry is not answered: the load fails and the error page
    // names it.
    loadAndWaitForScript(browser, "vantor://launcher/missing.html",
                         "document.body && document.body.textContent.indexOf("
                         "'Failed to load URL vantor://launcher/missing.html') === 0 ? "
                         "'error page' : 'waiting'",
                         "error page");

    // Scripts of the packaged pages are served with their MIME type.
    loadAndWaitForScript(browser, "vantor://launcher/index.html",
                         "document.getElementById('status').textContent", "Ready: launcher");
    EXPECT_EQ(evaluate(browser,
                       "fetch('vantor://launcher/js/page.js').then(r => "
                       "r.headers.get('content-type')).catch(e => String(e))"),
              "text/javascript");
}

TEST_F(ShellPageTest, ExtractsPackagedFiles) {
    startUi(2);
    ASSERT_TRUE(controller->extractFile);
    auto target = folder / "index.html";
    auto vtarget = vantor::filesystem::path::from_native(target.string());
    // The context's own provider loads its archive by itself.
    std::optional<std::string> result;
    waitFor(
        [&] {
            result = controller->extractFile("launcher/index.html", vtarget);
            return !result || result->find("UI isn't available yet.") == std::string::npos;
        },
        "the archive to load");
    EXPECT_FALSE(result.has_value()) << *result;
    EXPECT_NE(readFile(target).find("<title>Tarvelund Launcher</title>"), std::string::npos);

    auto missing = controller->extractFile("launcher/nothing-here.js", vtarget);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("CANT_ACCESS_FILE"), std::string::npos) << *missing;
    EXPECT_NE(missing->find("launcher/nothing-here.js"), std::string::npos);

    auto noFolder = controller->extractFile(
        "launcher/index.html",
        vantor::filesystem::path::from_native((folder / "absent" / "x.html").string()));
    ASSERT_TRUE(noFolder);
    EXPECT_NE(noFolder->find("CANT_ACCESS_FILE"), std::string::npos) << *noFolder;

    // A write that cannot complete is a failure, not a success.
    auto full = controller->extractFile("launcher/index.html",
                                        vantor::filesystem::path::from_native("/dev/full"));
    ASSERT_TRUE(full);
    EXPECT_NE(full->find("CANT_COPY_FILE"), std::string::npos) << *full;
}

TEST_F(ShellPageTest, LastWindowClosedQuitsWhenNoGameRuns) {
    startUi(1);
    ui->showMainWindow();
    auto browser = mainBrowser();
    waitForScript(browser, "document.getElementById('status').textContent",
                  "Ready: quellmar-launcher");
    CefPostTask(TID_UI, [this] { controller->closeMainWindow(); });
    ui->run();  // returns once the decision quits the loop
    EXPECT_TRUE(logContains("Main window has been closed: "));
    EXPECT_TRUE(logContains("All windows are gone."));
    EXPECT_TRUE(logContains("Shutting down!"));
}

TEST_F(ShellPageTest, RunningGameKeepsTheProcessWithoutWindows) {
    startUi(0);
    controller->gameIdle->store(false);
    ui->showMainWindow();
    auto browser = mainBrowser();
    waitForScript(browser, "document.getElementById('status').textContent", "Ready: java-launcher");
    controller->closeMainWindow();
    waitFor([] { return logContains("Hiding launcher!"); }, "the decision to stay");
    EXPECT_FALSE(logContains("Shutting down!"));
    EXPECT_TRUE(ui->mainContext()->GetRootWindowManager()->HasNoWindows());

    // The game ends without bringing the launcher back: the same decision
    // now quits.
    controller->gameIdle->store(true);
    std::thread gameExit([this] { controller->gameShutdownCheck(); });
    gameExit.join();
    // The loop alone: running the UI would open the main window first.
    client::MainMessageLoop::Get()->Run();
    EXPECT_TRUE(logContains("Shutting down!"));
}

TEST_F(ShellPageTest, DecisionWithAWindowOpenOnlyShowsTheLauncher) {
    startUi(2);
    ui->showMainWindow();
    mainBrowser();
    clearLog();
    ui->mainContext()->CheckShutdown();
    waitFor([] { return logContains("Showing launcher!"); }, "the decision");
    EXPECT_FALSE(logContains("Shutting down!"));
}

}  // namespace
}  // namespace shell_test
