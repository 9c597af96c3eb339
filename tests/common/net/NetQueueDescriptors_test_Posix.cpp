// What a running queue leaves open is not handed to the programs the process
// starts.
#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <set>

#include "tests/common/net/NetTestSupport.h"

using namespace vantor::net;
using namespace vantor::net::testing;

namespace {

std::set<int> inheritableDescriptors() {
    std::set<int> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        ADD_FAILURE() << "no /proc/self/fd";
        return found;
    }
    const int own = ::dirfd(folder);
    while (dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == own) {
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            found.insert(fd);
        }
    }
    ::closedir(folder);
    return found;
}

TEST_F(NetQueueTest, TheWorkersDescriptorsAreClosedOnExec) {
    const std::set<int> before = inheritableDescriptors();
    NetQueue queue(NetQueueSettings{});
    // Nothing listens there: the transfer fails at once, the worker stays.
    auto request = std::make_shared<NetRequest>("http://127.0.0.1:9/nothing");
    request->setHandler(std::make_shared<DownloadToStringBufferHandler>());
    runToEnd(queue, request);
    EXPECT_EQ(inheritableDescriptors(), before);
}

}  // namespace
