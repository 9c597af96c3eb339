/*
 * Turns XalApi's callback style into blocking calls and keeps XAL contexts from overlapping. A
 * helper starts a call whose callback fills a promise, and waitFor blocks the test's thread on the
 * matching future. XalFixture owns the folder, the service and the browser and hands out apis
 * wrapped in ScopedApi, so a test lets one api go before it makes the next. User handles come back
 * bare: the caller puts them in a HeldUser or signs them out.
 */
#pragma once
// The sign-in tests' set-up: a fresh work folder, the fake identity service
// and a fake browser, and helpers that run one XalApi call to its callback.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/io/xal/XalApi.h"
#include "tests/common/utils/filesystem/temp_folder.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/fixtures/fake_identity_service/FakeBrowser.h"
#include "tests/fixtures/fake_identity_service/FakeIdentityService.h"

namespace xaltest {

// An upper bound and not a delay: it limits both the wait for a callback and the wait for a
// context to go.
inline constexpr auto kCallLimit = std::chrono::seconds(30);

struct UserOutcome {
    // These defaults are also what waitFor returns after a timeout: a failure with a null handle,
    // which HeldUser accepts.
    io::XalStatus status = io::XalStatus::Failed;
    XalUserHandle user = nullptr;
};

template <typename T>
T waitFor(std::future<T>& future) {
    // A timeout is recorded as a test failure, and the second look at the future keeps get() from
    // blocking forever afterwards. The caller then receives T{}, which for a bare status is the
    // enum's zero value, so the recorded failure is what counts.
    EXPECT_EQ(future.wait_for(kCallLimit), std::future_status::ready) << "no XAL callback";
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? future.get()
                                                                                 : T{};
}

// Runs one of the wrapper's add-user calls to its callback.
template <typename Start>
UserOutcome addUser(Start start) {
    std::promise<UserOutcome> done;
    auto future = done.get_future();
    // The callback may run on this thread before start returns, or later on another one; the
    // promise keeps the outcome in both cases.
    start([&done](io::XalStatus status, XalUserHandle user) { done.set_value({status, user}); });
    return waitFor(future);
}

inline UserOutcome addSilently(io::XalApi& api) {
    return addUser([&api](io::XalApi::UserCallback callback) {
        api.tryAddDefaultUserSilentlyAsync(std::move(callback));
    });
}

inline UserOutcome addWithUi(io::XalApi& api) {
    return addUser(
        [&api](io::XalApi::UserCallback callback) { api.addUserWithUiAsync(std::move(callback)); });
}

inline io::XalStatus signOut(io::XalApi& api, XalUserHandle user) {
    std::promise<io::XalStatus> done;
    auto future = done.get_future();
    api.signOutUserAsync(user, [&done](io::XalStatus status) { done.set_value(status); });
    return waitFor(future);
}

// With force set, the call asks for a new token even if a cached one would do. Status and text
// come back as a pair, so a test can compare two answers in one step.
inline std::pair<io::XalStatus, std::string> token(io::XalApi& api, XalUserHandle user,
                                                   const std::string& url, bool force = false) {
    std::promise<std::pair<io::XalStatus, std::string>> done;
    auto future = done.get_future();
    api.getTokenAndSignatureAsync(user, url, force,
                                  [&done](io::XalStatus status, std::string text) {
                                      done.set_value({status, std::move(text)});
                                  });
    return waitFor(future);
}

inline std::pair<io::XalStatus, std::vector<std::uint8_t>> picture(io::XalApi& api,
                                                                   XalUserHandle user) {
    std::promise<std::pair<io::XalStatus, std::vector<std::uint8_t>>> done;
    auto future = done.get_future();
    api.getGamerPictureAsync(user, XalGamerPictureSize::Small,
                             [&done](io::XalStatus status, std::vector<std::uint8_t> bytes) {
                                 done.set_value({status, std::move(bytes)});
                             });
    return waitFor(future);
}

// Closes the handle at the end of a test.
struct HeldUser {
    XalUserHandle user = nullptr;
    explicit HeldUser(XalUserHandle user) : user(user) {}
    ~HeldUser() {
        // Null is allowed, so the holder can be made from a failed outcome before any assert has
        // looked at it.
        if (user != nullptr) {
            XalUserCloseHandle(user);
        }
    }
    // A copy would close the same handle twice.
    HeldUser(const HeldUser&) = delete;
    HeldUser& operator=(const HeldUser&) = delete;
};

// Captured log lines that hold the text.
inline std::size_t countLines(const CapturedLines& log, std::string_view text) {
    std::size_t found = 0;
    for (const auto& line : log.lines()) {
        // The comparison adds 0 or 1, so a line that holds the text twice still counts once.
        found += line.find(text) != std::string::npos;
    }
    return found;
}

// An XalApi whose release waits until its XAL context is gone as well: a
// call's callback may hold the context on the worker a moment longer, and XAL
// is process-wide, so the next context must not start before this one's
// cleanup.
class ScopedApi {
public:
    explicit ScopedApi(std::unique_ptr<io::XalApi> api) : api_(std::move(api)) {}
    ~ScopedApi() { reset(); }
    // Deleting the copies leaves no move either. The factories below still return this type by
    // value, because the temporary is built directly in the caller's variable.
    ScopedApi(const ScopedApi&) = delete;
    ScopedApi& operator=(const ScopedApi&) = delete;

    void reset() {
        // Makes a second call harmless, so the destructor can follow an explicit reset().
        if (api_ == nullptr) {
            return;
        }
        // The weak reference has to be taken first, since the context can no longer be reached
        // once the wrapper is gone. It watches the context without keeping it alive.
        std::weak_ptr<io::XalContext> context = api_->context();
        api_.reset();
        auto deadline = std::chrono::steady_clock::now() + kCallLimit;
        // The deadline turns a context that never goes into a failed check instead of a test that
        // hangs.
        while (!context.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(context.expired()) << "the XAL context outlived its wrapper";
    }

    io::XalApi& operator*() const { return *api_; }
    io::XalApi* operator->() const { return api_.get(); }

private:
    std::unique_ptr<io::XalApi> api_;
};

class XalFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }

    // Points the client at the fake service and at the CA bundle that vouches for it; the other
    // settings keep their defaults. Tests change a copy to set up special cases.
    io::XalSettings settings() const {
        io::XalSettings result;
        result.identityServiceAddress = identity.address();
        result.netQueue.caBundlePath = identity.caBundlePath();
        return result;
    }

    ScopedApi makeApi(vantor::filesystem::path folder = {}) {
        return makeApiWith(settings(), std::move(folder));
    }
    ScopedApi makeApiWith(const io::XalSettings& chosen, vantor::filesystem::path folder = {}) {
        // An empty folder means the fixture's own work folder. The api gets the shared browser and
        // service, so their counters run on across all apis of one test.
        return ScopedApi(std::make_unique<io::XalApi>(fs, folder.empty() ? temp.root() : folder,
                                                      browser.factory(), browser.cookieClearer(),
                                                      chosen));
    }

    vantor::filesystem::path storageFile() const { return temp / "xal_user_tokens"; }

    vantor::filesystem::base_filesystem& fs = vantor::filesystem::default_filesystem();
    // Must follow fs, which it is built from; members are initialised in the order of declaration.
    vantor::filesystem::testing::TempFolder temp{fs};
    vantor::test::FakeIdentityService identity;
    // Declared last: destroyed first, joining its windows before the service goes.
    vantor::test::FakeBrowser browser{identity.caBundlePath()};
};

}  // namespace xaltest
