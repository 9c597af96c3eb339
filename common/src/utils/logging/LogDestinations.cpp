/*
 * Keeps one process-wide record of the current log, the file writer and the sealer, and routes
 * lines, sink changes and sealing through it. Callers copy a shared pointer or a sink out under
 * the record's mutex and use the copy after releasing it, so the mutex is not held while a sink
 * runs or a message is sealed. Once the teardown has cleared the alive flag, lookups of the
 * current log answer null and lines are dropped.
 */
#include "common/src/utils/logging/LogDestinations.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/SensitiveSealer.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace logging {
namespace {

struct ProcessLog {
    std::mutex mutex;  // guards the members below, not the writes themselves
    std::shared_ptr<LogSystem> current = std::make_shared<LogSystem>();
    LogSink fileWriter;
    std::shared_ptr<SensitiveSealer> sealer = makeSensitiveSealer(defaultRecipientPublicKey());
    std::atomic<bool> installed{false};
    std::atomic<bool> alive{true};
};

// Clears the process log when static objects are torn down at exit.
struct ProcessLogTeardown {
    ~ProcessLogTeardown() { shutdownLogging(); }
};

ProcessLog& processLog() {
    // Never destroyed: statements in other static objects' destructors may
    // still run after the teardown and must find the state (alive cleared).
    static ProcessLog* const log = new ProcessLog;
    // Built on the first call, so static objects finished earlier are destroyed after it and may
    // still log then.
    static ProcessLogTeardown teardown;
    return *log;
}

}  // namespace

std::shared_ptr<LogSystem> currentLogSystem() {
    ProcessLog& log = processLog();
    if (!log.alive.load(std::memory_order_acquire)) {
        return nullptr;
    }
    // A shutdown that slips in after the alive check leaves current empty, so the caller gets null
    // either way.
    std::lock_guard guard(log.mutex);
    return log.current;
}

bool adoptLogHandle(const LogHandle* handle) {
    ProcessLog& log = processLog();
    if (handle == nullptr || !handle->system) {
        LOG_WARNING(startup) << "SetLogger was given no log; keeping the launcher's own log.";
        return false;
    }
    std::shared_ptr<LogSystem> previous;
    {
        std::lock_guard guard(log.mutex);
        previous = std::exchange(log.current, handle->system);
    }
    // Replayed outside the mutex. Adopting the log that is already current would only take its
    // buffer and write it back, so that case is skipped.
    if (previous && previous != handle->system) {
        handle->system->writeAll(previous->takeStartupBuffer());
    }
    log.installed = true;
    return true;
}

void setupCustomLog(LogSink sink) {
    if (auto current = currentLogSystem()) {
        current->setSink(std::move(sink));
    }
    detail::markLoggerInstalled();
}

void forwardLinesTo(LogSink send) {
    setupCustomLog(std::move(send));
}

void writeForwardedLine(std::string_view line) {
    if (auto current = currentLogSystem()) {
        current->write(line);
    }
}

void restoreFileLog() {
    ProcessLog& log = processLog();
    LogSink writer;
    {
        std::lock_guard guard(log.mutex);
        // Copied rather than moved, so a later restore finds the writer again.
        writer = log.fileWriter;
    }
    if (auto current = currentLogSystem()) {
        current->setSink(std::move(writer));
    }
}

bool isLoggerInstalled() {
    return processLog().installed.load();
}

void shutdownLogging() {
    ProcessLog& log = processLog();
    log.alive.store(false, std::memory_order_release);
    // These locals outlive the guard, so the log and the writer are released after the mutex is
    // unlocked. A thread still writing keeps the log through its own shared pointer.
    std::shared_ptr<LogSystem> released;
    LogSink writer;
    {
        std::lock_guard guard(log.mutex);
        released = std::move(log.current);
        writer = std::move(log.fileWriter);
    }
}

std::string sealSensitive(std::string_view message) {
    ProcessLog& log = processLog();
    std::shared_ptr<SensitiveSealer> sealer;
    {
        std::lock_guard guard(log.mutex);
        sealer = log.sealer;
    }
    // A null sealer and a failed seal end in the same fixed text, so the message is not written in
    // the clear.
    std::optional<std::string> sealed = sealer ? sealer->seal(message) : std::nullopt;
    return sealed ? std::move(*sealed) : std::string(kSealFailedText);
}

void setSealingRecipient(std::string_view recipientPublicKeyHex) {
    std::shared_ptr<SensitiveSealer> sealer = makeSensitiveSealer(recipientPublicKeyHex);
    ProcessLog& log = processLog();
    std::lock_guard guard(log.mutex);
    log.sealer = std::move(sealer);
}

namespace detail {

void setFileWriter(LogSink writer) {
    ProcessLog& log = processLog();
    // Declared before the guard, so the old writer is destroyed after the mutex is unlocked.
    LogSink previous;
    std::lock_guard guard(log.mutex);
    previous = std::exchange(log.fileWriter, std::move(writer));
}

void markLoggerInstalled() {
    processLog().installed = true;
}

}  // namespace detail

}  // namespace logging
