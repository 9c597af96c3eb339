/*
 * Gives a test operations that succeed, fail, throw or stay unfinished, some returning their
 * result directly and others through a future. A test creates the owner, hands it with a table and
 * a task runner to bindSampleOperations, and then calls by name. Answers are built from the
 * parameters where there are any, so a test can see that both travelled intact.
 */
#pragma once
// A small table owner with one operation of every shape, for the tests of
// the method table and of the page bridge above it. Its operations run on the
// table's task runner; `calls` is read by the test's thread.

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/controller/TaskRunner.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"

namespace test_support {

struct SampleOperations {
    using BoolAnswer = controller::MethodResult<controller::BoolResult>;

    // Counted by echo, refuse, poke and later; the other operations leave it alone, so a test of
    // those can't read a call from it.
    std::atomic<int> calls{0};
    // heldOpen's answer stays pending until the test sets a value here.
    std::promise<BoolAnswer> held;

    controller::MethodResult<IdParams> echo(const KeyValueParams& params) {
        ++calls;
        IdParams result;
        // Key "a" with value "b" answers the id "a=b".
        result.id = params.key + "=" + params.value;
        return controller::MethodResult<IdParams>::success(result);
    }
    controller::MethodResult<void> refuse(const KeyParams& params) {
        ++calls;
        return controller::MethodResult<void>::failure("refused " + params.key);
    }
    controller::MethodResult<void> poke() {
        ++calls;
        return controller::MethodResult<void>::success();
    }
    controller::MethodResult<void> explode() { throw std::runtime_error("table on fire"); }
    std::future<BoolAnswer> later(const NumericIdParams& params) {
        ++calls;
        controller::BoolResult value;
        // An id of 2 answers false, 3 answers true.
        value.value = params.id > 2;
        return controller::readyResult(BoolAnswer::success(value));
    }
    std::future<BoolAnswer> laterFails() {
        return controller::readyResult(BoolAnswer::failure("Failed to install product"));
    }
    std::future<controller::MethodResult<void>> laterNothing() {
        return controller::readyResult(controller::MethodResult<void>::success());
    }
    std::future<BoolAnswer> laterThrows() {
        std::promise<BoolAnswer> promise;
        // The exception is stored in the future, so it surfaces at get() and not at the call as in
        // explode.
        promise.set_exception(std::make_exception_ptr(std::runtime_error("disk gone")));
        return promise.get_future();
    }
    // A promise hands out its future once: a second call on the same owner throws
    // std::future_error.
    std::future<BoolAnswer> heldOpen() { return held.get_future(); }
};

// Binds every operation under its own name.
inline void bindSampleOperations(controller::MethodTable& table, SampleOperations& owner,
                                 controller::TaskRunner& tasks) {
    using O = SampleOperations;
    controller::bindMethod(table, "echo", owner, &O::echo, tasks);
    controller::bindMethod(table, "refuse", owner, &O::refuse, tasks);
    controller::bindMethod(table, "poke", owner, &O::poke, tasks);
    controller::bindMethod(table, "explode", owner, &O::explode, tasks);
    controller::bindMethod(table, "later", owner, &O::later, tasks);
    controller::bindMethod(table, "laterFails", owner, &O::laterFails, tasks);
    controller::bindMethod(table, "laterNothing", owner, &O::laterNothing, tasks);
    controller::bindMethod(table, "laterThrows", owner, &O::laterThrows, tasks);
    controller::bindMethod(table, "heldOpen", owner, &O::heldOpen, tasks);
}

}  // namespace test_support
