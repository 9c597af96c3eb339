/*
 * Receives the reopen signal through a named event that the Windows thread pool waits on, so the
 * class keeps no thread of its own. start creates or opens the event and registers
 * onReopenSignalled with the Platform as its context. stop ends the wait before it closes the
 * event and frees the Platform, because a running callback still reads the Platform.
 */
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RuntimeFolder.h"
#include "launcher/application/reopen/ReopenWait.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace reopen {

namespace {

std::string lastErrorText() {
    return std::system_category().message(static_cast<int>(::GetLastError()));
}

// Widens byte by byte, which is right for ASCII only, so channel names must not hold other
// characters.
std::wstring wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

// Has no destructor that closes the handles; the failure path of start and stop do that.
struct ReopenWait::Platform {
    HANDLE event = nullptr;
    HANDLE wait = nullptr;
    std::string application;
    std::function<void()> onReopen;
};

namespace {

// A thread of the Windows thread pool, once per signal of the event.
VOID CALLBACK onReopenSignalled(PVOID context, BOOLEAN /*timedOut*/) {
    auto* platform = static_cast<ReopenWait::Platform*>(context);
    LOG_INFO(startup) << "Reopen event triggered!";
    if (platform->onReopen) {
        platform->onReopen();
    }
}

}  // namespace

ReopenWait::ReopenWait() = default;

ReopenWait::~ReopenWait() {
    stop();
}

bool ReopenWait::start(std::int32_t launcherType, std::function<void()> onReopen) {
    stop();
    const std::string name = platform::reopenChannelName(launcherType);
    if (name.empty()) {
        LOG_WARNING(startup) << "No such application type! Last error: " << lastErrorText();
        LOG_BREADCRUMB(Error, startup) << "No such application type";
        return false;
    }
    auto platform = std::make_unique<Platform>();
    platform->application = applicationDisplayName(launcherType);
    platform->onReopen = std::move(onReopen);
    // Automatic reset, not signalled; an existing event of the name is opened.
    platform->event = ::CreateEventW(nullptr, FALSE, FALSE, wide(name).c_str());
    // INFINITE rules out timeouts, and without WT_EXECUTEONLYONCE the wait stays registered after
    // each signal. A callback may run before platform_ is set; it uses the context pointer, which
    // the later move does not change.
    if (platform->event == nullptr ||
        !::RegisterWaitForSingleObject(&platform->wait, platform->event, onReopenSignalled,
                                       platform.get(), INFINITE, WT_EXECUTEDEFAULT)) {
        // Logged before CloseHandle, which could replace the last error.
        LOG_WARNING(startup) << "Failed to register wait for semaphore for application "
                             << platform->application << ". Last error: " << lastErrorText();
        LOG_ERROR(startup) << "Failed to register wait for semaphore";
        if (platform->event != nullptr) {
            ::CloseHandle(platform->event);
        }
        return false;
    }
    platform_ = std::move(platform);
    return true;
}

// Must not be called from onReopen: it would wait for the very callback it is running in.
void ReopenWait::stop() {
    if (!platform_) {
        return;
    }
    // Waits for a callback that is still running, so none outlives this call.
    if (!::UnregisterWaitEx(platform_->wait, INVALID_HANDLE_VALUE)) {
        LOG_WARNING(startup) << "Failed to unregister wait for semaphore for application "
                             << platform_->application << ". Last error: " << lastErrorText();
        LOG_ERROR(startup) << "Failed to unregister wait for semaphore";
    }
    ::CloseHandle(platform_->event);
    platform_.reset();
}

bool ReopenWait::listening() const {
    return platform_ != nullptr;
}

}  // namespace reopen
