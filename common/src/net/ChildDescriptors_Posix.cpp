/*
 * Finds the descriptors that a callback opens by listing /proc/self/fd before and after it, and
 * sets close-on-exec on the new ones that lack it.
 */
#include "common/src/net/ChildDescriptors.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <set>

namespace vantor::net {

namespace {

std::set<int> openDescriptors() {
    std::set<int> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return found;
    }
    // The listing has a descriptor of its own, closed on return. Left in the first set, its number
    // could be reused during the callback and the new descriptor passed over as old.
    const int own = ::dirfd(folder);
    while (dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (fd != own) {
            found.insert(fd);
        }
    }
    ::closedir(folder);
    return found;
}

}  // namespace

void openClosedOnExec(const std::function<void()>& open) {
    const std::set<int> before = openDescriptors();
    open();
    for (const int fd : openDescriptors()) {
        if (before.count(fd) != 0) {
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

}  // namespace vantor::net
