/*
 * Copies log lines to a file and keeps in memory those holding a watched text, waking the waiters
 * for each one kept. One mutex guards the file writes, the kept lines and the closed flag. Kept
 * lines are not dropped, so a wait also succeeds on a line that came before it.
 */
#include "bench/model_sync/MarkerLog.h"

#include <algorithm>

namespace model_sync_bench {

MarkerLog::MarkerLog(const std::filesystem::path& file, std::vector<std::string> watched)
    : file_(std::fopen(file.c_str(), "w")), watched_(std::move(watched)) {}

MarkerLog::~MarkerLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void MarkerLog::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) {
        std::fwrite(line.data(), 1, line.size(), file_);
        if (line.empty() || line.back() != '\n') {
            std::fputc('\n', file_);
        }
    }
    const bool watched = std::any_of(
        watched_.begin(), watched_.end(),
        [&](const std::string& text) { return line.find(text) != std::string_view::npos; });
    if (watched) {
        kept_.emplace_back(line);
        changed_.notify_all();
    }
}

// The caller must hold mutex_: waitFor's predicate runs with it locked, so locking here would
// deadlock.
bool MarkerLog::seen(const std::string& text) const {
    return std::any_of(kept_.rbegin(), kept_.rend(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

bool MarkerLog::waitFor(const std::string& text, std::chrono::milliseconds failsafe) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, failsafe, [&] { return closed_ || seen(text); });
    // Asked again because closing also ends the wait; a text kept by then still gives true.
    return seen(text);
}

void MarkerLog::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool MarkerLog::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace model_sync_bench
