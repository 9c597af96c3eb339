/*
 * Saves log files from a folder tree into one folder named by the environment. keepLogFiles looks
 * that folder up afresh, walks the tree and copies the regular files whose names match. File
 * errors are swallowed along the way, so a copy that fails costs that one file.
 */
#include "tests/support/logs/KeptLogs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace vantor::test {

namespace {

std::string uniquePrefix() {
    // Atomic, so that threads copying at once get different numbers; process 4321 makes "4321-0-",
    // then "4321-1-".
    static std::atomic<unsigned> counter{0};
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-";
}

bool namedLikeALog(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    // tolower on a negative char is undefined, hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("log") != std::string::npos;
}

}  // namespace

std::optional<std::filesystem::path> keptLogsFolder() {
    const char* folder = std::getenv("VANTOR_KEEP_TEST_LOGS");
    if (folder == nullptr || *folder == '\0') {
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::path(folder);
}

void keepLogFiles(const std::filesystem::path& root) {
    const auto folder = keptLogsFolder();
    if (!folder) {
        return;
    }
    std::error_code ec;
    // An error while walking ends the loop, keeping the copies made so far.
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && namedLikeALog(it->path())) {
            std::filesystem::copy_file(it->path(),
                                       *folder / (uniquePrefix() + it->path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
}

}  // namespace vantor::test
