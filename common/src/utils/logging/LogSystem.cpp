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
    if (sink_) {
        sink_(line);
    } else if (!sinkInstalled_) {
        bufferLine(line);
    }
}

void LogSystem::writeAll(const std::deque<std::string>& lines) {
    for (const std::string& line : lines) {
        write(line);
    }
}

std::deque<std::string> LogSystem::takeStartupBuffer() {
    std::lock_guard guard(lock_);
    std::deque<std::string> taken;
    taken.swap(startupBuffer_);
    return taken;
}

void LogSystem::bufferLine(std::string_view line) {
    // A process that never installs a sink (a child without a log) would
    // otherwise hold every line it ever writes.
    if (startupBufferLines_ == 0) {
        ++droppedStartupLines_;
        return;
    }
    if (startupBuffer_.size() >= startupBufferLines_) {
        startupBuffer_.pop_front();
        ++droppedStartupLines_;
    }
    startupBuffer_.emplace_back(line);
}

void LogSystem::replayBuffer() {
    if (droppedStartupLines_ > 0) {
        std::string notice = formatLogHeader(LogLevel::Warning, __FILE__, __LINE__);
        notice += "Start-up log buffer was full: the first " +
                  std::to_string(droppedStartupLines_) +
                  " lines were dropped, replaying the remaining " +
                  std::to_string(startupBuffer_.size()) + ".";
        sink_(notice);
        droppedStartupLines_ = 0;
    }
    for (const std::string& line : startupBuffer_) {
        sink_(line);
    }
    startupBuffer_.clear();
}

}  // namespace logging
