/*
 * Delivers log lines to a sink. sinkLine drops the message when the sink is empty, so callers
 * wanting standard error must pass theirs through orDefaultSink first.
 */
#include "launcher/core/game/launch/LaunchLogSink.h"

#include <cstdio>

namespace tarvelund_java {

LaunchLogSink orDefaultSink(LaunchLogSink sink) {
    if (sink) {
        return sink;
    }
    return [](LogEntry entry) {
        const std::string line = entry.toString() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    };
}

void sinkLine(const LaunchLogSink& sink, LogEntry::Level level, std::string message) {
    if (sink) {
        sink(LogEntry(level, std::move(message)));
    }
}

}  // namespace tarvelund_java
