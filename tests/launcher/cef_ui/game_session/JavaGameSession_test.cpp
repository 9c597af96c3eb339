// A launch as the pages start it: the controller's operation downloads the
// configuration and launches it through the shell's Java game session, whose
// game controller starts the real test game and, when it ends, runs the
// shell's shutdown check. Once the session is gone, launches reach nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "launcher/cef_ui/LauncherShellController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/controller/MethodCall.h"
#include "tests/launcher/core/game/starter/JavaLaunchFixture.h"

namespace {

// Each member is built from the one before it: the controller, then the shell adapter over it,
// then the game session from the adapter. A test launches through the controller only and sees the
// result in the stored game instances and the two call counters.
class ShellGameSession : public starter_test::JavaLaunchTest {
protected:
    void SetUp() override {
        JavaLaunchTest::SetUp();
        controller::storeLauncherType(controller::launcherTypeJava);
        controller::ControllerServiceSettings services;
        // The controller and the game starter have separate download settings. Both need the test
        // service's certificate bundle, since each has a net queue of its own.
        services.netQueue.caBundlePath = service.caBundlePath();
        services.gameVersions = managerSettings();
        launcher = std::make_shared<controller::LauncherController>(
            &vantor::filesystem::default_filesystem(), workDirectory, std::nullopt, std::nullopt,
            std::nullopt, true, services);
        tarvelund_java::ClientStarterSettings starts =
            tarvelund_java::defaultClientStarterSettings();
        starts.netQueue.caBundlePath = service.caBundlePath();
        starts.assetObjectsBase = service.httpsUrl("/objects/");
        adapter = std::make_shared<client::LauncherShellController>(launcher, starts);
        session = adapter->createGameSession(vantor::filesystem::default_filesystem());
        session->setShutdownCheckCallback(shutdownChecks.function());
        session->setShowMainWindowCallback(mainWindowShows.function());

        auto configuration = testing_support::VersionServiceTest::configuration("custom", "B");
        configuration.javaDir = JAVA_RUNTIME;
        configuration.javaArgs = "-Xmx64m";
        // The key is the id that play() sends, so the two strings must stay equal.
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        profiles.write().profiles["e2e"] = configuration;
    }

    void TearDown() override {
        // Released in the reverse order of creation. Left to the members' own destruction, the
        // counters would go before the session whose callbacks came from them.
        session.reset();
        adapter.reset();
        launcher.reset();
        controller::storeLauncherType(controller::launcherTypeJava);
        JavaLaunchTest::TearDown();
    }

    // Blocks until the operation has its result. That result does not cover the game's end, and it
    // is a success even when no game was there to launch.
    controller::MethodResult<std::string> play() {
        return controller::callMethodJson(launcher->methodTable(), "downloadConfiguration",
                                          R"({"id": "e2e", "playWhenCompleted": true})",
                                          launcher->tasks(), true)
            .get();
    }

    std::size_t instanceCount() {
        ModelDataStore<model::GameInstances>::Accessor instances;
        return instances.read().instances.size();
    }

    std::shared_ptr<controller::LauncherController> launcher;
    std::shared_ptr<client::LauncherShellController> adapter;
    std::unique_ptr<client::GameSession> session;
    game_test::CallCounter shutdownChecks;
    game_test::CallCounter mainWindowShows;
};

TEST_F(ShellGameSession, APlayedConfigurationRunsTheGameAndItsEndAsksForTheShutdownCheck) {
    ASSERT_TRUE(waitForManifest("release", "B"));
    const auto played = play();
    ASSERT_FALSE(played.failed()) << *played.error();
    ASSERT_EQ(instanceCount(), 1u);
    std::uint32_t id = 0;
    {
        // The accessor lives only in this block, so it is not held during the wait for the game's
        // states.
        ModelDataStore<model::GameInstances>::Accessor instances;
        id = instances.read().instances.back().id;
    }
    // Waiting for the end first makes the history complete, so a missing Running state means that
    // the process never ran.
    ASSERT_TRUE(watch.waitForState(id, model::GameInstanceState::Ended));
    const auto history = watch.history(id);
    EXPECT_NE(std::find(history.begin(), history.end(), model::GameInstanceState::Running),
              history.end())
        << "the game process never ran";
    EXPECT_TRUE(watch.instance(id)->errors.empty());
    // The callback may come after the Ended state is seen, so it is waited for and not just
    // counted.
    EXPECT_TRUE(shutdownChecks.waitForCalls(1));
    EXPECT_EQ(mainWindowShows.calls(), 0);
    EXPECT_TRUE(session->isIdle());

    // Without the session the controller's launch finds no game controller.
    session.reset();
    // The operation still succeeds, but the instance count and the check count both stay at one.
    const auto late = play();
    EXPECT_FALSE(late.failed());
    EXPECT_EQ(instanceCount(), 1u);
    EXPECT_EQ(shutdownChecks.calls(), 1);
}

}  // namespace
