#pragma once
// The log of one deliverable: exactly one sink, and a start-up buffer for the
// lines written before the first sink. Any thread may write; held by shared
// ownership (the bootstrap hands its own to the core through LogHandle).

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace logging {

// Receives each finished line (without a line break), under the log's lock.
using LogSink = std::function<void(std::string_view line)>;

class LogSystem {
public:
    static constexpr std::size_t kDefaultStartupBufferLines = 5000;

    explicit LogSystem(std::size_t startupBufferLines = kDefaultStartupBufferLines);
    LogSystem(const LogSystem&) = delete;
    LogSystem& operator=(const LogSystem&) = delete;

    // Installs the sink in place of the previous one; the first non-empty sink
    // also receives the buffered lines, in order, first. An empty sink drops
    // lines from then on but leaves the buffer for a later real sink.
    void setSink(LogSink sink);

    // Passes the line to the sink, or keeps it while no sink was ever installed.
    void write(std::string_view line);

    // Lines taken over from another log (in order), as though written here.
    void writeAll(const std::deque<std::string>& lines);

    // Hands out the start-up buffer (and clears it) when no sink was installed,
    // headed by the line that says how many were dropped when it overflowed.
    std::deque<std::string> takeStartupBuffer();

private:
    void bufferLine(std::string_view line);
    void replayBuffer();
    // The line that says how many buffered lines were dropped; clears the count.
    std::string takeDroppedLinesNotice(std::size_t remaining);

    std::mutex lock_;
    LogSink sink_;
    bool sinkInstalled_ = false;
    std::size_t startupBufferLines_;
    std::deque<std::string> startupBuffer_;
    std::size_t droppedStartupLines_ = 0;
};

}  // namespace logging
