/*
 * Judges a folder from a single lstat() result, testing its kind, owner and mode in turn so that
 * the first mismatch becomes the answer; creating one is a mkdir() followed by that same
 * judgement.
 */
#include "common/src/utils/platform/PrivateFolderCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

std::string privateFolderProblem(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder";
    }
    if (st.st_uid != ::getuid()) {
        return "it belongs to user id " + std::to_string(st.st_uid);
    }
    // The mask takes in the set-id and sticky bits as well, so 01700 is refused just as 0755 is.
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("its mode is ") + mode + ", not 0700";
    }
    return {};
}

std::string makePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::strerror(errno);
    }
    return privateFolderProblem(folder);
}

}  // namespace platform
