#pragma once
// The process-wide log: which LogSystem every statement writes to, and the
// destinations that can be installed into it. Installation functions run on
// the thread that starts the deliverable, before other threads log; the
// query functions are safe from any thread.

#include "common/src/utils/logging/LogHandle.h"
#include "common/src/utils/logging/LogSystem.h"

#include <memory>
#include <string>
#include <string_view>

namespace logging {

// The log every statement of this deliverable writes to; empty after the
// exit teardown.
std::shared_ptr<LogSystem> currentLogSystem();

// Makes the handle's log (the bootstrap's) the current one; the lines still
// buffered here move over to it. A handle without a log is refused: the
// current log and its buffer stay, and the answer is false.
bool adoptLogHandle(const LogHandle* handle);

// Sets the current log's sink (buffered lines first) and marks a logger as
// installed; a renderer forwards its lines to the browser process this way.
void setupCustomLog(LogSink sink);

// A child process (a renderer) hands every finished line to `send`, which
// carries it to the browser process; runs on the logging thread, under the
// log's lock. Same as setupCustomLog.
void forwardLinesTo(LogSink send);

// The browser process's side: a line a child formatted, written unchanged.
void writeForwardedLine(std::string_view line);

// Sets the current log's sink back to the process's file writer (an empty
// writer when no file log was set up, which drops lines).
void restoreFileLog();

bool isLoggerInstalled();

// Clears the alive flag and releases the current log; later lines are
// dropped. Runs by itself at exit.
void shutdownLogging();

// The message part of a sensitive line: sealed, or "[DATA SAVE FAILED]".
std::string sealSensitive(std::string_view message);

// Seals from now on for another recipient key (64 hexadecimal characters),
// with a fresh key exchange.
void setSealingRecipient(std::string_view recipientPublicKeyHex);

namespace detail {
// The process's file writer, kept for restoreFileLog.
void setFileWriter(LogSink writer);
void markLoggerInstalled();
}  // namespace detail

}  // namespace logging
