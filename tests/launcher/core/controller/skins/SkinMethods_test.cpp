/*
 * Calls the controller's skin methods by name with JSON parameters and checks the text or error
 * that comes back. One suite runs with a skin manager and follows a saved skin into
 * launcher_skins.json. The other runs without one and expects the same immediate error from each
 * listed method, with no request sent and no file written.
 */
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

class SkinMethodsTest : public testing_support::ControllerTest {};

TEST_F(SkinMethodsTest, TheJavaLauncherSavesAndDeletesSkinsThroughItsTable) {
    // The second argument decides whether the controller gets a skin manager.
    makeController(controller::launcherTypeJava, true);
    auto saved = call("saveSkin", R"({"skin": {"skinImage": "data:image/png;base64,AAAA"}})");
    ASSERT_FALSE(saved.failed()) << *saved.error();
    EXPECT_NE(saved.value()->find("\"skin_1\""), std::string::npos) << *saved.value();

    // The manager's own error text must reach the caller unchanged.
    auto missing = call("deleteSkin", R"({"id": "other"})");
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(*missing.error(), "Can't delete custom skin 'other', it doesn't exist");

    // An empty profile id gets its own error, not the one for a missing manager.
    auto capes = call("getCapes", R"({"profileId": ""})");
    EXPECT_EQ(*capes.error(), "Profile id was empty");

    // The controller's teardown writes the pending change.
    controller.reset();
    std::ifstream in(std::filesystem::path(workDirectory.nativeString()) / "launcher_skins.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("skin_1"), std::string::npos);
}

}  // namespace

namespace {

class SkinlessControllerTest : public testing_support::ControllerTest {};

TEST_F(SkinlessControllerTest, WithoutSkinManagerEverySkinMethodFailsAtOnceAndSendsNothing) {
    // A child process's controller offers the methods but has no skin manager.
    makeController(controller::launcherTypeJava, false);
    const std::pair<const char*, const char*> calls[] = {
        {"getActiveSkin", R"({"profileId": "0123456789abcdef0123456789abcdef"})"},
        {"getCapes", R"({"profileId": "0123456789abcdef0123456789abcdef"})"},
        {"activateSkin", R"({"skin": {"id": "skin_1"}, "profileId": "0123456789abcdef"})"},
        {"saveSkin", R"({"skin": {"skinImage": "data:image/png;base64,AAAA"}})"},
        {"deleteSkin", R"({"id": "skin_1"})"},
    };
    for (const auto& [name, parameters] : calls) {
        // The assertions are shared by all the calls, so the trace is what tells which method
        // failed.
        SCOPED_TRACE(name);
        auto answer = call(name, parameters);
        ASSERT_TRUE(answer.failed());
        EXPECT_EQ(*answer.error(), "No skin manager");
    }
    // Checked once after the loop, so it covers all five calls together.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(filesInWorkFolder(), 0u);
}

}  // namespace
