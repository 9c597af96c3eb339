#pragma once
// The launcher's log as the bench reads it: every line goes to a file for
// a look afterwards, and the lines holding one of the watched texts are kept
// so that another thread can wait for them.
//
// Threads: the sink runs on the log's thread; waitFor and close on any other.
// Owned by the launcher run; the sink refers to it and must not outlive it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace model_sync_bench {

class MarkerLog {
public:
    MarkerLog(const std::filesystem::path& file, std::vector<std::string> watched);
    ~MarkerLog();
    MarkerLog(const MarkerLog&) = delete;
    MarkerLog& operator=(const MarkerLog&) = delete;

    // What the log's sink calls with every finished line.
    void write(std::string_view line);

    // Waits until a kept line holds `text`; false once the failsafe ran out
    // or the log was closed.
    bool waitFor(const std::string& text, std::chrono::milliseconds failsafe);
    // Wakes every waiter for good (the launcher run ended).
    void close();
    bool closed() const;

private:
    bool seen(const std::string& text) const;

    std::FILE* file_ = nullptr;
    std::vector<std::string> watched_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> kept_;
    bool closed_ = false;
};

}  // namespace model_sync_bench
