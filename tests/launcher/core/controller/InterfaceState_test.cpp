// The pages' state store reached through the method table.

#include "tests/launcher/core/controller/ControllerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Each test picks a save delay to decide which write it sees: a few milliseconds lets the timed
// save run, an hour leaves only the write made when the controller is destroyed.
class InterfaceStateTest : public testing_support::ControllerTest {
protected:
    void makeStoreController(std::chrono::steady_clock::duration saveDelay) {
        controller::storeLauncherType(controller::launcherTypeJava);
        auto settings = serviceSettings();
        settings.interfaceStateSaveDelay = saveDelay;
        controller = std::make_shared<controller::LauncherController>(
            &vantor::filesystem::default_filesystem(), workDirectory, std::nullopt, std::nullopt,
            std::nullopt, true, settings);
    }

    std::filesystem::path stateFile() const { return workFolder_ / "launcher_ui_state.json"; }

    // A missing file gives an empty string, because the stream fails to open; the polling loop
    // below relies on that.
    std::string stateText() const {
        std::ifstream in(stateFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The key is pasted into the JSON unescaped, so it must hold no quotes or backslashes. A
    // failed call is recorded as a test failure and yields an empty string.
    std::string valueOf(const std::string& key) {
        auto result = call("getStore", "{\"key\": \"" + key + "\"}");
        EXPECT_FALSE(result.failed()) << result.error().value_or("");
        return result.failed() ? std::string() : result.value().value_or("");
    }
};

TEST_F(InterfaceStateTest, AbsentKeyLeavesValueOutAndCreatesNoFile) {
    makeStoreController(std::chrono::milliseconds(1));
    EXPECT_EQ(valueOf("a"), "{}");
    EXPECT_FALSE(call("clearStore", "{\"key\": \"a\"}").failed());
    // Destroying the controller first rules out a write at teardown as well as a timed one.
    controller.reset();
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

TEST_F(InterfaceStateTest, SetValueIsReadBackAndSavedAfterTheDelay) {
    makeStoreController(std::chrono::milliseconds(20));
    auto set = call("setStore", "{\"key\": \"a\", \"value\": \"1\"}");
    ASSERT_FALSE(set.failed()) << set.error().value_or("");
    EXPECT_EQ(valueOf("a"), "{\n\t\"value\" : \"1\"\n}");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls rather than sleeping once, so a slow machine gets up to 20 seconds while a fast one
    // goes on at once.
    while (stateText().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stateText(),
              "{\n\t\"data\" : \n\t{\n\t\t\"a\" : \"1\"\n\t},\n\t\"formatVersion\" : 1\n}");
}

TEST_F(InterfaceStateTest, ClearRemovesOneKeyAndTeardownWritesIt) {
    makeStoreController(std::chrono::hours(1));
    ASSERT_FALSE(call("setStore", "{\"key\": \"a\", \"value\": \"1\"}").failed());
    ASSERT_FALSE(call("setStore", "{\"key\": \"b\", \"value\": \"2\"}").failed());
    ASSERT_FALSE(call("clearStore", "{\"key\": \"a\"}").failed());
    // With an hour's delay nothing is on disk yet, so the text read after the reset must come from
    // teardown.
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
    controller.reset();
    EXPECT_EQ(stateText(),
              "{\n\t\"data\" : \n\t{\n\t\t\"b\" : \"2\"\n\t},\n\t\"formatVersion\" : 1\n}");
    // A second controller on the same folder shows that the file is loaded again.
    makeStoreController(std::chrono::hours(1));
    EXPECT_EQ(valueOf("a"), "{}");
    EXPECT_EQ(valueOf("b"), "{\n\t\"value\" : \"2\"\n}");
}

TEST_F(InterfaceStateTest, ValueOfTheWrongTypeFails) {
    makeStoreController(std::chrono::hours(1));
    // The number 5 is refused where a string is expected.
    EXPECT_TRUE(call("setStore", "{\"key\": \"a\", \"value\": 5}").failed());
}

}  // namespace
