#pragma once
// The receiving side of the reopen request: a second start of the launcher
// signals the running one, which then brings its main window forward. Linux:
// a Unix-domain socket in the user's private runtime folder, accepted on a
// listener thread; Windows: the named auto-reset event and a registered wait.
//
// Threads: start and stop on the launcher's thread; the handler runs on the
// listener (Windows: a thread-pool thread), one call per signal, and must not
// wait for the UI thread. The object owns its thread, socket and handles;
// stop (and the destructor) waits for a running handler, so after it returns
// the handler never runs again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace reopen {

// "Tarvelund Launcher" for types 0 and 2, "Tarvelund Quellmar Launcher" for
// 1, "Unknown app" otherwise.
std::string applicationDisplayName(std::int32_t launcherType);

class ReopenWait {
public:
    ReopenWait();
    ~ReopenWait();
    ReopenWait(const ReopenWait&) = delete;
    ReopenWait& operator=(const ReopenWait&) = delete;

    // Starts listening on the channel of the launcher type; failures are
    // logged and leave the launcher without reopen support. False then.
    bool start(std::int32_t launcherType, std::function<void()> onReopen);
    void stop();
    bool listening() const;

    // The platform's listener state (defined by each platform's source).
    struct Platform;

private:
    std::unique_ptr<Platform> platform_;
};

}  // namespace reopen
