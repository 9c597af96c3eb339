// The controller interface over a real method table and task runner: the
// texts a page receives for every outcome, and the description the web
// processes get.

#include <gtest/gtest.h>

#include "launcher/cef_ui/bridge/ControllerInterface.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/launcher/cef_ui/bridge/BridgeTestParts.h"

namespace {

using bridge::ControllerInterface;
using bridge_test::Table;

// Calls a ControllerInterface built over the sample method table and its task runner. The tests
// compare the final texts, so they cover parameter parsing, the call itself and the writing of the
// result together. The table is declared before the controller because the controller's
// initialiser reads it.
class ControllerInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { model::registerModelTypes(); }

    std::shared_ptr<Table> table = std::make_shared<Table>();
    ControllerInterface controller{table, table->table, table->tasks};
};

struct Answer {
    bool failed;
    std::string text;
};

Answer answerOf(const ControllerInterface::TextResult& result) {
    return {result.failed(), result.failed() ? *result.error() : result.value().value_or("<none>")};
}

TEST_F(ControllerInterfaceTest, SynchronousAnswers) {
    // The text is the JSON result or the error message, depending on failed.
    struct Case {
        const char* name;
        const char* parameters;
        bool failed;
        const char* text;
    };
    const Case cases[] = {
        {"echo", R"({"key":"a","value":"b"})", false, "{\n\t\"id\" : \"a=b\"\n}"},
        // An extra key is only a warning.
        {"echo", R"({"key":"a","value":"b","extra":1})", false, "{\n\t\"id\" : \"a=b\"\n}"},
        {"echo", "not json", true, "Failed to parse parameters to run method 'echo'"},
        {"echo", R"({"key":3})", true, "Failed to parse parameters to run method 'echo'"},
        {"refuse", R"({"key":"k"})", true, "refused k"},
        // Without a parameter record the text is not read.
        {"poke", "not json", false, ""},
        {"explode", "", true, "table on fire"},
        {"noSuchMethod", "{}", true, "Unknown method"},
    };
    for (const Case& c : cases) {
        Answer answer = answerOf(controller.runSyncMethod(c.name, c.parameters));
        // Non-fatal checks let the remaining cases run, and the streamed name and parameters tell
        // which case failed.
        EXPECT_EQ(answer.failed, c.failed) << c.name << " " << c.parameters;
        EXPECT_EQ(answer.text, c.text) << c.name << " " << c.parameters;
    }
}

TEST_F(ControllerInterfaceTest, BadParametersNeverCallTheMethod) {
    // The counter is compared with its earlier value, since a refused call gives an error text
    // whether or not the method ran.
    int before = table->owner.calls;
    controller.runSyncMethod("echo", "{");
    // This text is valid JSON but an array where a record is needed. Waiting on the future
    // matters: a call made later on the runner would otherwise be missed by the comparison.
    controller.runAsyncMethod("later", "[1]").get();
    EXPECT_EQ(table->owner.calls, before);
}

TEST_F(ControllerInterfaceTest, AsynchronousAnswers) {
    struct Case {
        const char* name;
        const char* parameters;
        bool failed;
        const char* text;
    };
    const Case cases[] = {
        {"later", R"({"id":5})", false, "{\n\t\"value\" : true\n}"},
        {"later", "nope", true, "Failed to parse parameters to async run method 'later'"},
        {"laterNothing", "", false, ""},
        {"laterThrows", "", true, "disk gone"},
        {"noSuchMethod", "", true, "Unknown method"},
    };
    for (const Case& c : cases) {
        // An exception thrown by the operation is expected as a failed result, as in the "disk
        // gone" case; get() itself must not throw it on.
        Answer answer = answerOf(controller.runAsyncMethod(c.name, c.parameters).get());
        EXPECT_EQ(answer.failed, c.failed) << c.name;
        EXPECT_EQ(answer.text, c.text) << c.name;
    }
}

TEST_F(ControllerInterfaceTest, AReplyWaitsForTheOperationAndAShutdownAnswersIt) {
    std::promise<ControllerInterface::TextResult> replied;
    controller.replyWhenReady(controller.runAsyncMethod("heldOpen", ""),
                              [&](ControllerInterface::TextResult r) { replied.set_value(r); });
    auto reply = replied.get_future();
    // A wait of zero only polls: the operation is still held open, so there must be no reply yet.
    EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    controller::BoolResult value;
    value.value = false;
    // Completes the held operation, which lets the reply through. The get() below would block for
    // good without it.
    table->owner.held.set_value(controller::MethodResult<controller::BoolResult>::success(value));
    Answer answer = answerOf(reply.get());
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.text, "{\n\t\"value\" : false\n}");

    // A runner that stops while the operation never ends still answers.
    auto other = std::make_shared<Table>();
    ControllerInterface stopping{other, other->table, other->tasks};
    std::promise<ControllerInterface::TextResult> stopped;
    stopping.replyWhenReady(stopping.runAsyncMethod("heldOpen", ""),
                            [&](ControllerInterface::TextResult r) { stopped.set_value(r); });
    // Nothing sets held here, so the shutdown is the only thing that can bring the reply waited
    // for below.
    other->tasks.shutdown();
    answer = answerOf(stopped.get_future().get());
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.text, "The launcher is shutting down");
}

TEST_F(ControllerInterfaceTest, DescribesEveryMethodWithItsParameterKeys) {
    auto methods = controller.describeMethods();
    ASSERT_EQ(methods.size(), table->table.size());
    // An unknown name gives an empty description, so a missing method shows up as a failed
    // comparison with both values printed.
    auto find = [&](const std::string& name) {
        for (const auto& m : methods) {
            if (m.name == name) {
                return m;
            }
        }
        return bridge::InterfaceMethod{};
    };
    EXPECT_EQ(find("echo"), (bridge::InterfaceMethod{"echo", true, {"key", "value"}}));
    EXPECT_EQ(find("poke"), (bridge::InterfaceMethod{"poke", false, {}}));
    EXPECT_EQ(find("later"), (bridge::InterfaceMethod{"later", true, {"id"}}));
    // The keys become the function's arguments in the order described, here key and then value.
    // The search ends at the opening brace and leaves the body unchecked.
    EXPECT_NE(controller.generateJsBindings("TVLauncher")
                  .find("TVLauncher.echo = function(key, value) {"),
              std::string::npos);
}

}  // namespace
