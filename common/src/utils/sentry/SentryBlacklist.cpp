/*
 * Keeps the sensitive strings as a shared list that is replaced, not changed. add copies the list,
 * extends the copy and swaps it in under lock_; scrub takes only the current pointer under the
 * lock and replaces outside it, so long texts do not hold up a registration. A scrub already
 * running keeps its old list alive and does not see later entries.
 */
#include "common/src/utils/sentry/SentryBlacklist.h"

#include "common/src/utils/logging/Log.h"

#include <algorithm>
#include <string_view>

namespace sentry {
namespace {

// Counted in bytes: "abc" is refused and "abcd" accepted, as very short strings would blot out
// ordinary text.
constexpr std::size_t kShortestEntry = 4;
constexpr std::string_view kReplacement = "...";

// Gives the form a string takes inside JSON text, where C:\Temp appears as C:\\Temp and the raw
// entry would not be found.
std::string withBackslashesDoubled(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '\\') {
            escaped += '\\';
        }
    }
    return escaped;
}

void replaceAll(std::string& text, const std::string& entry) {
    // An empty entry would match at every position, and the loop would never end.
    if (entry.empty()) {
        return;
    }
    std::size_t position = 0;
    while ((position = text.find(entry, position)) != std::string::npos) {
        text.replace(position, entry.size(), kReplacement);
        // Continues behind the inserted dots, so they are not searched again for this entry.
        position += kReplacement.size();
    }
}

}  // namespace

SentryBlacklist::SentryBlacklist() : entries_(std::make_shared<const Entries>()) {}

bool SentryBlacklist::add(const std::string& text) {
    if (text.size() < kShortestEntry) {
        return false;
    }
    {
        std::lock_guard guard(lock_);
        if (std::find(entries_->begin(), entries_->end(), text) != entries_->end()) {
            return false;
        }
        auto grown = std::make_shared<Entries>(*entries_);
        grown->push_back(text);
        std::string escaped = withBackslashesDoubled(text);
        if (escaped != text) {
            grown->push_back(std::move(escaped));
        }
        entries_ = std::move(grown);
    }
    // Sealed, and a plain line: the registration itself never reaches a report.
    // Written after the lock is let go, so a sink that logs cannot deadlock on it.
    LOG_SENSITIVE(Info) << "The string '" << text << "' was added to the logging blacklist";
    return true;
}

std::string SentryBlacklist::scrub(std::string text) const {
    std::shared_ptr<const Entries> snapshot;
    {
        std::lock_guard guard(lock_);
        snapshot = entries_;
    }
    for (const std::string& entry : *snapshot) {
        replaceAll(text, entry);
    }
    return text;
}

void SentryBlacklist::clear() {
    std::lock_guard guard(lock_);
    entries_ = std::make_shared<const Entries>();
}

std::vector<std::string> SentryBlacklist::entries() const {
    std::lock_guard guard(lock_);
    return *entries_;
}

}  // namespace sentry
