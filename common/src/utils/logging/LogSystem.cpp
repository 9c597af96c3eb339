/*
 * Passes lines to one sink and, until the first non-empty sink arrives, holds them in a bounded
 * buffer that gives up its oldest lines. Installing that sink replays the buffer under the same
 * lock, so another thread's new line can't overtake the older ones. The sink runs with the lock
 * held and must not write to this log itself.
 */
#include "common/src/utils/logging/LogSystem.h"

#include "common/src/utils/logging/LogLineFormat.h"

#include <utility>

namespace logging {

LogSystem::LogSystem(std::size_t startupBufferLines) : startupBufferLines_(startupBufferLines) {}

void LogSystem::setSink(LogSink sink) {
    std::lock_guard guard(lock_);
    sink_ = std::move(sink);
    if (sink_) {
        sinkInstalled_ = true;
        replayBuffer();
    }
}

void LogSystem::write(std::string_view line) {
    std::lock_guard guard(lock_);
    // With an empty sink after a real one, neither branch applies and the line is dropped.
    if (sink_) {
        sink_(line);
    } else if (!sinkInstalled_) {
        bufferLine(line);
    }
}

void LogSystem::writeAll(const std::deque<std::string>& lines) {
    for (const std::string& line : lines) {
        // Takes the lock once per line, so lines from other threads may land in between.
        write(line);
    }
}

std::deque<std::string> LogSystem::takeStartupBuffer() {
    std::lock_guard guard(lock_);
    std::deque<std::string> taken;
    taken.swap(startupBuffer_);
    if (droppedStartupLines_ > 0) {
        taken.push_front(takeDroppedLinesNotice(taken.size()));
    }
    return taken;
}

void LogSystem::bufferLine(std::string_view line) {
    // A process that never installs a sink (a child without a log) would
    // otherwise hold every line it ever writes.
    if (startupBufferLines_ == 0) {
        ++droppedStartupLines_;
        return;
    }
    // With a limit of 5000, writing 5002 lines drops the first 2, and the notice reports 2 dropped
    // and 5000 remaining.
    if (startupBuffer_.size() >= startupBufferLines_) {
        startupBuffer_.pop_front();
        ++droppedStartupLines_;
    }
    startupBuffer_.emplace_back(line);
}

std::string LogSystem::takeDroppedLinesNotice(std::size_t remaining) {
    std::string notice = formatLogHeader(LogLevel::Warning, __FILE__, __LINE__);
    notice += "Start-up log buffer was full: the first " + std::to_string(droppedStartupLines_) +
              " lines were dropped, replaying the remaining " + std::to_string(remaining) + ".";
    // Cleared so that the same loss is not reported twice.
    droppedStartupLines_ = 0;
    return notice;
}

void LogSystem::replayBuffer() {
    if (droppedStartupLines_ > 0) {
        sink_(takeDroppedLinesNotice(startupBuffer_.size()));
    }
    for (const std::string& line : startupBuffer_) {
        sink_(line);
    }
    startupBuffer_.clear();
}

}  // namespace logging
