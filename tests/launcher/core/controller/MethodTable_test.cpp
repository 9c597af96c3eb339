// The method table's adapters and its JSON calling convention, over a small
// owner with one operation of every shape.

#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/controller/MethodCall.h"
#include "launcher/core/controller/TaskRunner.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"
#include "tests/support/controller/SampleOperations.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

namespace {

using controller::MethodResult;

class MethodTableTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::bindSampleOperations(table, owner, tasks); }

    MethodResult<std::string> call(const std::string& name, const std::string& parameters) {
        // get() blocks until the call is answered, so synchronous and asynchronous methods look
        // alike to the tests. A method whose answer is held back must not be called this way.
        return controller::callMethodJson(table, name, parameters, tasks).get();
    }

    // Members are destroyed in reverse order: the table first, then the runner, and the owner
    // last. The bound entries refer to the owner and the runner, so keep this order when adding
    // members.
    test_support::SampleOperations owner;
    controller::TaskRunner tasks{"table_test"};
    controller::MethodTable table;
};

TEST_F(MethodTableTest, EntriesDescribeTheirShapes) {
    struct Case {
        const char* name;
        bool hasParams, hasResult, isAsync;
    };
    // The three flags vary independently: an asynchronous method may lack parameters, a result or
    // both, and refuse takes parameters but gives no result.
    const Case cases[] = {
        {"echo", true, true, false},          {"refuse", true, false, false},
        {"poke", false, false, false},        {"later", true, true, true},
        {"laterNothing", false, false, true}, {"heldOpen", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* entry = table.find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->hasParams(), c.hasParams);
        EXPECT_EQ(entry->hasResult(), c.hasResult);
        EXPECT_EQ(entry->isAsync(), c.isAsync);
    }
    // The beginning of a registered name is not enough; the lookup has to match the whole of it.
    EXPECT_EQ(table.find("ech"), nullptr);
    // Bytewise order, a shorter name before a longer one with the same start.
    std::vector<std::string> names;
    for (const auto& [name, entry] : table) {
        names.emplace_back(name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_LT(std::find(names.begin(), names.end(), "later"),
              std::find(names.begin(), names.end(), "laterFails"));
    // Binding a name a second time throws instead of replacing the first entry, so a duplicate
    // registration shows up at once.
    EXPECT_THROW(
        controller::bindMethod(table, "poke", owner, &test_support::SampleOperations::poke, tasks),
        std::logic_error);
}

TEST_F(MethodTableTest, SynchronousResultsAndFailures) {
    auto echoed = call("echo", R"({"key": "a", "value": "b"})");
    ASSERT_FALSE(echoed.failed()) << *echoed.error();
    // echo joins key and value with "=", so "a" and "b" give "a=b". The answer is JSON indented
    // with tabs and with a space on both sides of the colon, and the comparison is exact.
    EXPECT_EQ(*echoed.value(), "{\n\t\"id\" : \"a=b\"\n}");

    auto refused = call("refuse", R"({"key": "k"})");
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(*refused.error(), "refused k");

    // The raw entry leaves the result record alone when the operation fails.
    const auto* entry = table.find("echo");
    KeyValueParams params;
    IdParams result;
    result.id = "untouched";
    std::optional<std::string> error;
    // refuse has no result record, so null is passed in its place. The default parameters hold an
    // empty key, which is why the message ends after "refused ".
    table.find("refuse")->syncFunction(&params, nullptr, error);
    EXPECT_EQ(error, "refused ");
    // error still holds the text from refuse, yet echo runs and writes its result: an empty key
    // and an empty value around "=".
    entry->syncFunction(&params, &result, error);
    EXPECT_EQ(result.id, "=");

    // Without parameters the text is never read.
    auto poked = call("poke", "not json at all");
    ASSERT_FALSE(poked.failed());
    EXPECT_EQ(*poked.value(), "");
}

TEST_F(MethodTableTest, BadParametersGiveTheReadersErrorsAndSkipTheOperation) {
    struct Case {
        const char* name;
        const char* parameters;
        const char* expectedStart;
        const char* detail;
    };
    // Besides broken text, the reader refuses a wrong member type, a repeated key and an array in
    // place of an object. Where a member is at fault, detail holds its path; an empty detail is
    // found in any text and so demands nothing.
    const Case cases[] = {
        {"echo", "{", "Failed to parse parameters to run method 'echo': ", ""},
        {"echo", "", "Failed to parse parameters to run method 'echo': ", ""},
        {"echo", R"({"key": 5})", "Failed to parse parameters to run method 'echo': ", ".key"},
        {"echo", R"({"key": "a", "key": "b"})", "Failed to parse parameters to run method 'echo'",
         ""},
        {"later", R"({"id": "x"})",
         "Failed to parse parameters to async run method 'later': ", ".id"},
        {"later", "[1]", "Failed to parse parameters to async run method 'later'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // The owner's counter is compared before and after, to show that the operation was not
        // entered and not merely that an error came back.
        const int before = owner.calls;
        auto answer = call(c.name, c.parameters);
        ASSERT_TRUE(answer.failed());
        EXPECT_EQ(answer.error()->rfind(c.expectedStart, 0), 0u) << *answer.error();
        EXPECT_NE(answer.error()->find(c.detail), std::string::npos) << *answer.error();
        EXPECT_EQ(owner.calls, before);
    }
    // An unknown key is only logged; the call goes on.
    auto extra = call("echo", R"({"key": "a", "value": "b", "colour": "red"})");
    ASSERT_FALSE(extra.failed()) << *extra.error();
}

TEST_F(MethodTableTest, AsynchronousResultsAndFailures) {
    auto yes = call("later", R"({"id": 3})");
    ASSERT_FALSE(yes.failed());
    EXPECT_EQ(*yes.value(), "{\n\t\"value\" : true\n}");

    auto failed = call("laterFails", "");
    ASSERT_TRUE(failed.failed());
    EXPECT_EQ(*failed.error(), "Failed to install product");

    auto nothing = call("laterNothing", "");
    ASSERT_FALSE(nothing.failed());
    EXPECT_EQ(*nothing.value(), "");

    // The entry itself: no result record yields a present but empty record.
    auto raw = table.find("laterNothing")->asyncFunction(nullptr).get();
    // Three layers are checked in turn: the operation did not fail, the optional is filled, and
    // the record pointer inside it is null.
    ASSERT_FALSE(raw.failed());
    ASSERT_TRUE(raw.value().has_value());
    EXPECT_FALSE(static_cast<bool>(*raw.value()));
    // The temporary unique_ptr lives until the end of the full expression, get() included, so the
    // parameters stay valid while the operation runs. The default id gives false, where id 3 above
    // gave true.
    auto record = table.find("later")->asyncFunction(&*std::make_unique<NumericIdParams>()).get();
    ASSERT_TRUE(record.value().has_value());
    ASSERT_NE(record.value()->as<controller::BoolResult>(), nullptr);
    EXPECT_FALSE(record.value()->as<controller::BoolResult>()->value);
}

TEST_F(MethodTableTest, AnExceptionReachesTheConvertedFutureAndTheCallAnswersIt) {
    // Called directly, the entry's future rethrows what the operation threw. Through
    // callMethodJson the same exception becomes an error text built from the method's name and the
    // exception's message, so that caller has nothing to catch.
    auto raw = table.find("laterThrows")->asyncFunction(nullptr);
    EXPECT_THROW(raw.get(), std::runtime_error);

    auto answer = call("laterThrows", "");
    ASSERT_TRUE(answer.failed());
    EXPECT_EQ(*answer.error(), "Method 'laterThrows' failed: disk gone");
}

TEST_F(MethodTableTest, UnknownNamesAreAnswered) {
    auto unknown = call("noSuchThing", "{}");
    ASSERT_TRUE(unknown.failed());
    EXPECT_EQ(*unknown.error(), "No such method: 'noSuchThing'");
    // callMethodJson sees a single table and cannot tell a misspelt name from one that another
    // launcher offers. The caller passes that knowledge in, and it changes only the wording of the
    // refusal.
    auto elsewhere =
        controller::callMethodJson(table, "xalSignIn", "{}", tasks, /*knownElsewhere=*/true).get();
    ASSERT_TRUE(elsewhere.failed());
    EXPECT_EQ(*elsewhere.error(), "Method 'xalSignIn' is not offered by this launcher");
}

TEST_F(MethodTableTest, AnAsynchronousCallInFlightIsAnsweredWhenTheRunnerStops) {
    // The fixture's call() would block in get(), so the future is taken directly. A zero wait that
    // reports timeout shows that the call is still open when the runner is stopped.
    auto pending = controller::callMethodJson(table, "heldOpen", "", tasks);
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_TRUE(tasks.shutdown());
    auto answer = pending.get();
    ASSERT_TRUE(answer.failed());
    EXPECT_EQ(*answer.error(), "The launcher is shutting down");

    // After the runner stopped, calls are refused at once.
    auto refused = call("later", R"({"id": 1})");
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(*refused.error(), "The launcher is shutting down");
}

}  // namespace
