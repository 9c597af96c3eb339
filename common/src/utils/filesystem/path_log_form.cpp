/*
 * Builds the short log form of a path: one scrubber, shared by the whole process, gets the first
 * say, and only text it leaves unchanged is shortened.
 */
#include <atomic>

#include "common/src/utils/filesystem/path.h"

namespace vantor::filesystem {
namespace {

// The process has one blacklist, so one scrubber for the log form.
std::atomic<log_scrubber> installedScrubber{nullptr};

}  // namespace

void set_log_scrubber(log_scrubber scrubber) {
    installedScrubber.store(scrubber, std::memory_order_release);
}

std::string path::abbreviated() const {
    if (empty()) {
        return std::string();
    }
    const std::string nativeText = native();
    // Acquire pairs with the release store above, so whatever was set up before installation is
    // visible here.
    if (log_scrubber scrub = installedScrubber.load(std::memory_order_acquire)) {
        std::string scrubbed = scrub(nativeText);
        if (scrubbed != nativeText) {
            return scrubbed;
        }
    }
    if (components_.empty()) {
        return root_;
    }
    return root_ + "/.../" + components_.back();
}

}  // namespace vantor::filesystem
