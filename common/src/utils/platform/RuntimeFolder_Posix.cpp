/*
 * Picks the private folder by trying two candidates in order; the first that passes its check
 * wins. Both come from the environment, and a variable that is unset or relative counts as
 * missing. The reason for each refusal is gathered in one text, so the caller learns why both
 * candidates fell through, not just the last.
 */
#include "common/src/utils/platform/RuntimeFolder.h"

#include <unistd.h>

#include <cstdlib>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/platform/PrivateFolderCheck.h"

namespace platform {

namespace {

// Takes only absolute values, since a relative one would make the result depend on the current
// directory. Unset, empty and relative values all come back as the empty string.
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The user's own cache folder: $XDG_CACHE_HOME, else ~/.cache.
std::string userCacheFolder() {
    std::string cache = absoluteVariable("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = absoluteVariable("HOME");
        if (!home.empty()) {
            cache = home + "/.cache";
        }
    }
    return cache;
}

}  // namespace

vantor::filesystem::path userRuntimeFolder(std::error_code& ec, std::string* problem) {
    std::string why;
    const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        why = privateFolderProblem(runtime);
        if (why.empty()) {
            ec.clear();
            return vantor::filesystem::path::from_native(runtime);
        }
        why = "$XDG_RUNTIME_DIR " + runtime + " is not private (" + why + "); ";
    }
    const std::string cache = userCacheFolder();
    if (cache.empty()) {
        why += "no cache folder ($XDG_CACHE_HOME or $HOME) to hold it";
    } else {
        std::error_code created;
        // Only the parent is made here, and its error is not looked at: makePrivateFolder decides
        // whether the folder below it can be used.
        vantor::filesystem::default_filesystem().create_directories(
            vantor::filesystem::path::from_native(cache), created);
        const std::string folder = cache + "/vantor-runtime";
        const std::string refused = makePrivateFolder(folder);
        if (refused.empty()) {
            ec.clear();
            return vantor::filesystem::path::from_native(folder);
        }
        why += "the folder " + folder + " is not private (" + refused + ")";
    }
    // Reached only when both candidates failed. On success `problem` is left untouched, even if
    // $XDG_RUNTIME_DIR was refused on the way.
    if (problem != nullptr) {
        *problem = why;
    }
    ec = std::make_error_code(std::errc::permission_denied);
    return {};
}

}  // namespace platform
