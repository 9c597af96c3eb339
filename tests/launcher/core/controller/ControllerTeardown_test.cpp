// Teardown with work in flight: tasks are stopped and waited for, and the
// event thread is stopped, before any member of the controller goes.

#include "common/src/utils/logging/LogDestinations.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <gtest/gtest.h>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>

namespace {

using testing_support::ControllerTest;

// Blocks until stop is requested.
void waitForStop(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
}

class ControllerTeardownTest : public ControllerTest {};

TEST_F(ControllerTeardownTest, TasksInFlightEndBeforeTheControllerIsGone) {
    makeController(controller::launcherTypeJava, true);
    std::atomic<bool> finished{false};
    std::promise<void> started;
    auto task = controller->tasks().run([&](std::stop_token stop) {
        started.set_value();
        waitForStop(stop);
        finished = true;
        return 7;
    });
    started.get_future().wait();
    EXPECT_FALSE(finished);
    controller.reset();
    EXPECT_TRUE(finished);
    EXPECT_EQ(task.get(), 7);
}

TEST_F(ControllerTeardownTest, NoTimerHandlerRunsAfterTeardown) {
    makeController(controller::launcherTypeUnified, true);
    auto& context = controller->eventThread().context();

    // A handler that is running when teardown begins ends before it returns.
    std::atomic<bool> runningHandlerDone{false};
    std::promise<void> handlerStarted;
    std::stop_token stop = controller->tasks().stopToken();
    asio::post(context, [&, stop] {
        handlerStarted.set_value();
        waitForStop(stop);
        runningHandlerDone = true;
    });
    handlerStarted.get_future().wait();

    // A timer far in the future never runs; teardown drops its handler, which
    // owns the timer.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto timer = std::make_shared<asio::steady_timer>(context, std::chrono::hours(1));
    std::weak_ptr<asio::steady_timer> watch = timer;
    timer->async_wait([ran, timer](const std::error_code&) { *ran = true; });
    timer.reset();

    controller.reset();
    EXPECT_TRUE(runningHandlerDone);
    EXPECT_TRUE(watch.expired()) << "the pending handler was kept";
    EXPECT_FALSE(*ran);
}

TEST_F(ControllerTeardownTest, ATaskPastTheBoundIsLoggedAndStillWaitedFor) {
    makeController(controller::launcherTypeQuellmar, true);
    controller->setTeardownBound(std::chrono::milliseconds(1));
    std::promise<void> reported;
    std::once_flag once;
    logging::setupCustomLog([&](std::string_view line) {
        if (line.find("controller tasks still running after 1 ms") != std::string_view::npos) {
            std::call_once(once, [&] { reported.set_value(); });
        }
    });
    std::atomic<bool> finished{false};
    std::future<void> seen = reported.get_future();
    auto task = controller->tasks().run([&] {
        // Ignores the stop request until teardown has said it waits.
        seen.wait();
        finished = true;
    });
    controller.reset();
    logging::setupCustomLog([](std::string_view) {});
    EXPECT_TRUE(finished);
    task.get();
}

}  // namespace
