#pragma once
// Where the launch steps send the lines that belong in a game instance's log.
// An empty sink stands for the default one, which writes the line to standard
// error. Any thread; the sink itself decides what it guards.

#include "launcher/core/game/launch/LogEntry.h"

#include <functional>
#include <string>

namespace tarvelund_java {

using LaunchLogSink = std::function<void(LogEntry entry)>;

// The sink itself, or the standard-error sink when it is empty.
LaunchLogSink orDefaultSink(LaunchLogSink sink);

// A launcher line at the level, stamped now.
void sinkLine(const LaunchLogSink& sink, LogEntry::Level level, std::string message);

}  // namespace tarvelund_java
