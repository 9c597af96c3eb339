// The shell's callbacks as the launcher controller's operations reach them,
// before and after the shell has gone, the Java game's session over the real
// controller, and the sign-in window factory's link.

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/cef_ui/LauncherShellController.h"
#include "launcher/cef_ui/ShellLinks.h"
#include "launcher/core/io/xal/XalWebView.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

namespace {

class ShellAdapter : public testing_support::ControllerTest {
protected:
    void TearDown() override {
        adapter.reset();
        ControllerTest::TearDown();
    }

    // Hands the adapter callbacks that record what reached them.
    void recordCallbacks() {
        adapter->setExtractFileCallback(
            [this](const std::string& entry,
                   const vantor::filesystem::path& target) -> std::optional<std::string> {
                extracted.push_back(entry + " -> " + target.native());
                if (entry == "missing") {
                    return std::string("CANT_COPY_FILE");
                }
                return std::nullopt;
            });
        adapter->setShowLogCallback([this](std::uint32_t id) { logsShown.push_back(id); });
        adapter->setCloseMainWindowCallback([this] { ++closes; });
        adapter->setClearCookiesCallback([this] { ++cookieClears; });
    }

    std::shared_ptr<client::LauncherShellController> adapter;
    std::vector<std::string> extracted;
    std::vector<std::uint32_t> logsShown;
    int closes = 0;
    int cookieClears = 0;
};

TEST_F(ShellAdapter, TheControllersOperationsReachTheShellUntilItGoes) {
    makeController(2, true);
    adapter = std::make_shared<client::LauncherShellController>(controller);
    EXPECT_EQ(adapter->launcherType(), 2);
    EXPECT_EQ(adapter->workDirectory().native(), workDirectory.native());
    EXPECT_FALSE(adapter->lockDirectory().has_value());

    // Before the shell has handed its callbacks over, extracting says why it fails.
    auto early = call("extractFile", R"({"path": "launcher/index.html", "destination": "/x"})");
    ASSERT_TRUE(early.failed());
    EXPECT_EQ(*early.error(), "UI isn't available yet.");

    recordCallbacks();
    EXPECT_FALSE(
        call("extractFile", R"({"path": "launcher/index.html", "destination": "/x/y"})").failed());
    auto missing = call("extractFile", R"({"path": "missing", "destination": "/x/z"})");
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(*missing.error(), "CANT_COPY_FILE");
    EXPECT_FALSE(call("showLog", R"({"id": 7})").failed());
    EXPECT_FALSE(call("closeMainWindow").failed());
    EXPECT_EQ(extracted,
              (std::vector<std::string>{"launcher/index.html -> /x/y", "missing -> /x/z"}));
    EXPECT_EQ(logsShown, std::vector<std::uint32_t>{7});
    EXPECT_EQ(closes, 1);

    // The shell is gone; the controller lives on and its hooks reach nothing.
    adapter.reset();
    auto late = call("extractFile", R"({"path": "launcher/index.html", "destination": "/x"})");
    ASSERT_TRUE(late.failed());
    EXPECT_FALSE(call("showLog", R"({"id": 8})").failed());
    EXPECT_FALSE(call("closeMainWindow").failed());
    EXPECT_EQ(extracted.size(), 2u);
    EXPECT_EQ(logsShown.size(), 1u);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(cookieClears, 0);
}

TEST_F(ShellAdapter, TheJavaGameSessionIsIdleUntilAGameHasCrashed) {
    makeController(0, true);
    adapter = std::make_shared<client::LauncherShellController>(controller);
    auto session = adapter->createGameSession(vantor::filesystem::default_filesystem());
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isIdle());
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        model::GameInstance crashed;
        crashed.id = 41;
        crashed.state = model::GameInstanceState::Crashed;
        instances.write().instances.push_back(crashed);
    }
    EXPECT_FALSE(session->isIdle());
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        instances.write().instances.clear();
    }
    EXPECT_TRUE(session->isIdle());
    // The session goes before the controller, as in the shell's shutdown.
    session.reset();
    adapter.reset();
}

}  // namespace

TEST(ShellLinksTest, TheSignInWindowFactoryRunsOutsideTheLinksLock) {
    client::ShellLinks links;
    EXPECT_EQ(links.createXalWebView("https://127.0.0.1/start"), nullptr);

    // The factory waits for the UI thread, and the UI thread may be the one
    // cutting the links meanwhile: the cut must not wait for the factory.
    std::promise<void> cutDone;
    std::promise<void> factoryEntered;
    std::vector<std::string> asked;
    links.setXalWebViewFactory([&](const std::string& startUrl) {
        asked.push_back(startUrl);
        factoryEntered.set_value();
        cutDone.get_future().wait();
        return std::make_shared<client::XalWebView>();
    });
    std::shared_ptr<client::XalWebView> view;
    std::thread worker([&] { view = links.createXalWebView("https://127.0.0.1/start"); });
    factoryEntered.get_future().wait();
    links.cut();
    cutDone.set_value();
    worker.join();
    EXPECT_NE(view, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"https://127.0.0.1/start"});
    EXPECT_EQ(links.createXalWebView("https://127.0.0.1/again"), nullptr);
    EXPECT_EQ(asked.size(), 1u);
}
