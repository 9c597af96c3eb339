/*
 * Holds the single-instance lock as a non-blocking flock on a file in the user's runtime folder.
 * The open descriptor carries the lock: it is kept while the lock is held, and closing it gives
 * the lock up. The constructor and later retries share one attempt.
 */
#include "common/src/utils/launchplatform/NamedMutexGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RuntimeFolder.h"

namespace bootstrap {

NamedMutexGuard::NamedMutexGuard(std::string name) : name_(std::move(name)) {
    attempt();
}

NamedMutexGuard::~NamedMutexGuard() {
    release();
}

void NamedMutexGuard::attempt() {
    std::error_code ec;
    const vantor::filesystem::path folder = platform::userRuntimeFolder(ec);
    if (folder.empty()) {
        LOG_WARNING(startup) << "No single-instance lock: the runtime folder is not usable: "
                             << ec.message();
        // Owned without a descriptor: `handle_` stays -1, so release has nothing to close.
        owned_ = true;
        return;
    }
    const std::string file = (folder / (name_ + ".lock")).native();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG_WARNING(startup) << "No single-instance lock: cannot open " << file << ": "
                             << std::generic_category().message(errno);
        owned_ = true;
        return;
    }
    int locked;
    // A held lock fails at once; a call interrupted by a signal is repeated.
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        owned_ = false;
        return;
    }
    handle_ = fd;
    owned_ = true;
}

bool NamedMutexGuard::tryAcquire() {
    // An owned guard must not try again: a second open of the file would conflict with its own
    // flock.
    if (!owned_) {
        attempt();
    }
    return owned_;
}

void NamedMutexGuard::release() {
    // The lock file stays on disk; deleting it could let two processes lock different files under
    // one name.
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
    owned_ = false;
}

}  // namespace bootstrap
