// The reopen event as a second start of the bootstrap signals it.

#include "launcher/application/reopen/ReopenWait.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Signals a ReopenWait by event name and watches its callback, which runs on a thread other than
// the test's. signalEvent only opens an event that already exists, so the tests read false as no
// wait holding that name, both for the other launcher's name and after stop.
bool signalEvent(const wchar_t* name) {
    HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (event == nullptr) {
        return false;
    }
    const bool set = ::SetEvent(event) != FALSE;
    ::CloseHandle(event);
    return set;
}

TEST(ReopenEventTest, EachLauncherTypeWaitsOnItsEvent) {
    struct Case {
        std::int32_t type;
        const wchar_t* name;
        const wchar_t* other;
    };
    // Types 0 and 2 share one event name, while type 1 has its own.
    for (const Case& c :
         {Case{1, L"TarvelundQuellmarLauncherReopen", L"TarvelundLauncherReopen"},
          Case{0, L"TarvelundLauncherReopen", L"TarvelundQuellmarLauncherReopen"},
          Case{2, L"TarvelundLauncherReopen", L"TarvelundQuellmarLauncherReopen"}}) {
        SCOPED_TRACE(c.type);
        std::mutex mutex;
        std::condition_variable changed;
        int signals = 0;
        reopen::ReopenWait wait;
        ASSERT_TRUE(wait.start(c.type, [&] {
            std::lock_guard guard(mutex);
            ++signals;
            changed.notify_all();
        }));
        EXPECT_FALSE(signalEvent(c.other));
        ASSERT_TRUE(signalEvent(c.name));
        std::unique_lock lock(mutex);
        // The predicate covers a callback that ran before this wait began; the thirty seconds only
        // bound a failing run.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return signals >= 1; }));
        lock.unlock();
        wait.stop();
        EXPECT_FALSE(signalEvent(c.name));
    }
}

TEST(ReopenEventTest, AnUnknownTypeRegistersNothing) {
    reopen::ReopenWait wait;
    EXPECT_FALSE(wait.start(5, [] {}));
    EXPECT_FALSE(wait.listening());
}

TEST(ReopenEventTest, StopWaitsForARunningCallback) {
    std::atomic<bool> done{false};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    reopen::ReopenWait wait;
    ASSERT_TRUE(wait.start(1, [&] {
        entered.set_value();
        released.wait();
        done = true;
    }));
    ASSERT_TRUE(signalEvent(L"TarvelundQuellmarLauncherReopen"));
    entered.get_future().wait();
    // stop is expected to block until the callback returns, and the callback is held by released,
    // so calling stop on this thread before set_value would deadlock.
    std::thread stopper([&] { wait.stop(); });
    release.set_value();
    stopper.join();
    EXPECT_TRUE(done);
}

}  // namespace
