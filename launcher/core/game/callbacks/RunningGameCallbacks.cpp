/*
 * Follows one game process from launch to exit, turning its output into log entries and its end
 * into a recorded outcome. Output chunks go from the process pipe through parseLog4jEvent and
 * handlePiece into two bounded queues: a history searched for crash reports, and pending entries
 * that a timer hands to the log consumer. On exit the leftovers are drained, the consumer is
 * flushed and dropped, the instance record is updated, and finishLaunch yields the closing
 * callback. `lock_` guards the shared state here; the instance store has its own locking and is
 * entered without `lock_` held.
 */
#include "launcher/core/game/callbacks/RunningGameCallbacks.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/StringUtils.h"
#include "launcher/core/game/callbacks/CrashReportSearch.h"
#include "launcher/core/game/callbacks/Log4jEvent.h"
#include "launcher/core/game/callbacks/SessionTokenMask.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace tarvelund_java {
namespace {

using GameInstancesStore = ModelDataStore<model::GameInstances>;

constexpr std::string_view kEventEnd = "</log4j:Event>";

LogEntry::Timestamp now() {
    return std::chrono::time_point_cast<LogEntry::Ticks>(std::chrono::system_clock::now());
}

LogEntry monitorEntry(LogEntry::Level level, std::string message) {
    return LogEntry(LogEntry::Source::Launcher, level, "monitor", "Process Monitor",
                    std::move(message), now());
}

// States that monitorProcess must not overwrite with Running.
bool isFinished(model::GameInstanceState state) {
    return state == model::GameInstanceState::LaunchFailed ||
           state == model::GameInstanceState::Ended || state == model::GameInstanceState::Crashed;
}

}  // namespace

// The timer runs on the flush thread's context, so `flushThread_` must be declared before
// `flushTimer_`. The thread is not started here; SetLogConsumer does that.
RunningGameCallbacks::RunningGameCallbacks(std::uint32_t instanceId,
                                           vantor::filesystem::base_filesystem& filesystem,
                                           std::string versionId, GameController& owner)
    : filesystem_(&filesystem),
      versionId_(std::move(versionId)),
      instanceId_(instanceId),
      owner_(owner.link()),
      flushTimer_(flushThread_.context(), kFlushInterval) {}

RunningGameCallbacks::~RunningGameCallbacks() {
    LOG_INFO(game) << "Destroying GameCallbacks!";
    // The timer's handler captures a plain `this`, so the thread has to stop before the members
    // are destroyed.
    flushThread_.stop();
}

void RunningGameCallbacks::addLogEntry(LogEntry entry) {
    LOG_PLAIN(Info) << entry.toString();
    std::lock_guard lock(lock_);
    appendPending(std::move(entry));
}

// The caller holds `lock_`. Without a consumer the queue would grow for as long as the game runs,
// so the oldest entries are dropped beyond the limit.
void RunningGameCallbacks::appendPending(LogEntry entry) {
    pendingEntries_.push_back(std::move(entry));
    while (pendingEntries_.size() > kMaxPendingEntries) {
        pendingEntries_.pop_front();
    }
}

// The caller holds `lock_`. `historyBytes_` is the sum of the sizes of the stored lines and must
// change with each push and pop.
void RunningGameCallbacks::appendHistory(std::string line) {
    historyBytes_ += line.size();
    outputHistory_.push_back(std::move(line));
    // The newest line is kept even when it alone exceeds the byte limit; otherwise one huge line
    // would empty the history.
    while (outputHistory_.size() > 1 &&
           (outputHistory_.size() > kMaxHistoryLines || historyBytes_ > kMaxHistoryBytes)) {
        historyBytes_ -= outputHistory_.front().size();
        outputHistory_.pop_front();
    }
}

void RunningGameCallbacks::enableLog4jParsing() {
    std::lock_guard lock(lock_);
    log4jMode_ = true;
}

// Chunks may break anywhere, so text without its delimiter waits in `pendingOutput_`. In plain
// mode, "ab\ncd" gives the piece "ab" and keeps "cd"; a following "e\n" completes "cde".
void RunningGameCallbacks::parseLog4jEvent(const std::string& chunk) {
    std::vector<LogEntry> entries;
    {
        std::lock_guard lock(lock_);
        std::string_view delimiter = log4jMode_ ? kEventEnd : std::string_view("\n");
        // What was pending holds no whole delimiter, so the search starts where
        // one could end inside the new chunk.
        std::size_t searchFrom = pendingOutput_.size() >= delimiter.size()
                                     ? pendingOutput_.size() - (delimiter.size() - 1)
                                     : 0;
        pendingOutput_ += chunk;
        std::size_t start = 0;
        for (auto at = pendingOutput_.find(delimiter, searchFrom); at != std::string::npos;
             at = pendingOutput_.find(delimiter, start)) {
            auto end = at + delimiter.size();
            // The piece includes its delimiter: the XML needs its closing tag to parse, while in
            // plain mode trimming removes the line break.
            handlePiece(utils::trim(std::string_view(pendingOutput_).substr(start, end - start)),
                        entries);
            start = end;
        }
        // Erased once after the loop, since erasing for each piece would shift the offsets in use.
        // What remains is the unfinished tail.
        pendingOutput_.erase(0, start);
    }
    // addLogEntry takes `lock_` itself, so the entries are collected first and handed over after
    // the block has released it.
    for (auto& entry : entries) {
        addLogEntry(std::move(entry));
    }
}

// Runs with `lock_` held by parseLog4jEvent, which is why it returns entries through the vector
// instead of calling addLogEntry.
void RunningGameCallbacks::handlePiece(const std::string& piece, std::vector<LogEntry>& entries) {
    if (!log4jMode_) {
        auto line = maskSessionToken(piece);
        appendHistory(line);
        entries.emplace_back(LogEntry::Source::Game, LogEntry::Level::Info, "game", "",
                             std::move(line), now());
        return;
    }
    auto parsed = parseLog4jPiece(piece);
    // A malformed piece gives two entries: its text, then a monitor entry naming the parse error.
    // It does not enter the history.
    if (!parsed.parseError.empty()) {
        entries.emplace_back(LogEntry::Source::Game, LogEntry::Level::Error, "game", "", piece,
                             now());
        entries.push_back(monitorEntry(LogEntry::Level::Error, parsed.parseError));
        return;
    }
    if (parsed.entry) {
        // Must precede the move below. A message may span several lines, so one history element
        // can hold the runtime's two-line crash marker whole.
        appendHistory(parsed.entry->message);
        entries.push_back(std::move(*parsed.entry));
    }
}

void RunningGameCallbacks::SetLogConsumer(std::shared_ptr<LogConsumer> consumer) {
    // Held across the whole change so that a concurrent set and clear can't leave a consumer with
    // a stopped thread. It is taken before `lock_`, the same order as in clearLogConsumer.
    std::lock_guard control(consumerControl_);
    {
        std::lock_guard lock(lock_);
        consumer_ = std::move(consumer);
        armFlushTimer();
    }
    flushThread_.start();
}

void RunningGameCallbacks::clearLogConsumer() {
    std::lock_guard control(consumerControl_);
    {
        std::lock_guard lock(lock_);
        flushTimer_.cancel();
        consumer_.reset();
    }
    // The cancelled wait stays queued and completes, without re-arming, when
    // a later consumer starts the thread again.
    flushThread_.stop();
}

void RunningGameCallbacks::armFlushTimer() {
    // Setting a new expiry cancels any earlier wait. That wait completes with an error and doesn't
    // re-arm, so replacing the consumer leaves just one repeating timer.
    flushTimer_.expires_after(kFlushInterval);
    flushTimer_.async_wait([this](const std::error_code& error) { onFlushTimer(error); });
}

// A cancelled wait still passes on what is pending if a consumer is set, but only a normal expiry
// schedules the next round. The consumer runs under `lock_`, so new entries wait until it returns.
void RunningGameCallbacks::onFlushTimer(const std::error_code& error) {
    std::lock_guard lock(lock_);
    if (consumer_) {
        consumer_->consume(pendingEntries_);
        if (!error) {
            armFlushTimer();
        }
    }
}

void RunningGameCallbacks::flushLogEntries() {
    std::lock_guard lock(lock_);
    if (consumer_) {
        consumer_->consume(pendingEntries_);
    }
}

// Folders must be added before finishLaunch first runs, because removal happens only once.
void RunningGameCallbacks::addTempFolder(vantor::filesystem::path folder) {
    std::lock_guard lock(lock_);
    tempFolders_.push_back(std::move(folder));
}

void RunningGameCallbacks::onGameReady() {
    {
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId_)) {
            record->state = model::GameInstanceState::Downloading;
        }
    }
    // Called after the accessor's scope has ended, so the store is not held while the controller
    // runs. The controller is told even when the instance has no record.
    owner_->onGameReady(instanceId_);
}

void RunningGameCallbacks::reportLaunchErrors(const std::vector<model::LaunchError>& errors) {
    {
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId_)) {
            // Errors are added to those already recorded, so several reports for one launch
            // accumulate.
            record->errors.insert(record->errors.end(), errors.begin(), errors.end());
            record->state = model::GameInstanceState::LaunchFailed;
        }
    }
    bool watched = false;
    {
        std::lock_guard lock(lock_);
        watched = monitored_;
    }
    // A watched game still ends through its exit; a launch that never got
    // that far ends here, and nobody is told of a close that never comes.
    if (!watched) {
        // The returned callback is dropped on purpose; the call still stops the timer and removes
        // the temporary folders.
        finishLaunch();
    }
}

// Returns false after recording the first step that fails. The pipe is created before the process
// starts so that its earliest output is captured.
bool RunningGameCallbacks::monitorProcess(std::shared_ptr<Process> process, ClosedFunction closed) {
    {
        std::lock_guard lock(lock_);
        // Stored before the start because the game may exit at once, and the exit path needs both
        // the callback and the directory.
        exitCallback_ = std::move(closed);
        process_ = process;
        gameDirectory_ = process->directory();
    }
    // This object holds the process, so handlers that owned this object would form a cycle and
    // keep both alive.
    std::weak_ptr<RunningGameCallbacks> weak = weak_from_this();
    std::string error;
    std::optional<model::LaunchError> failure;
    if (!process->createStdoutPipe(error, [weak](const std::string& chunk) {
            if (auto self = weak.lock()) {
                self->parseLog4jEvent(chunk);
            }
        })) {
        failure.emplace(model::LaunchErrors::CANT_MONITOR_GAME_OUTPUT);
        failure->setFile(process->directory(), *filesystem_).addDetails(error);
    } else if (!process->start(error)) {
        failure.emplace(model::LaunchErrors::CANT_RUN_JAVA);
        failure->setFile(process->directory(), *filesystem_).addDetails(error);
    } else if (!process->setCloseCallback(
                   [weak](std::uint32_t exitCode) {
                       // Held for the call: the controller may drop its own
                       // reference while the exit is handled.
                       if (auto self = weak.lock()) {
                           // The conversion makes large codes negative: 4294967295 is reported as
                           // -1.
                           self->onProcessExit(static_cast<std::int32_t>(exitCode));
                       }
                   },
                   error)) {
        failure.emplace(model::LaunchErrors::CANT_MONITOR_GAME);
        failure->addDetails(error);
    }
    if (failure) {
        // `monitored_` is set only after this point, so a failed first attempt is treated as a
        // launch that never got going and is finished immediately.
        reportLaunchErrors({*failure});
        return false;
    }
    {
        std::lock_guard lock(lock_);
        monitored_ = true;
    }
    GameInstancesStore::Accessor instances;
    if (auto* record = model::game_instances::findById(instances.write(), instanceId_)) {
        // A game that ended at once has been recorded already.
        if (!isFinished(record->state)) {
            record->state = model::GameInstanceState::Running;
        }
    }
    return true;
}

// Closes the books in a fixed order: leftover output first, so that it can take part in the crash
// search, then the search, the final log entry, and last the outcome.
void RunningGameCallbacks::onProcessExit(std::int32_t exitCode) {
    std::string rest;
    {
        std::lock_guard lock(lock_);
        // Holds what followed the last delimiter, such as a final line that ended without a line
        // break.
        rest.swap(pendingOutput_);
    }
    if (!rest.empty()) {
        addLogEntry(LogEntry(LogEntry::Level::Info, rest));
        std::lock_guard lock(lock_);
        appendHistory(rest);
    }

    bool crashed = exitCode != 0;
    CrashReportFound report;
    if (crashed) {
        // The lock is kept during the search because the history is passed in directly, not
        // copied.
        std::lock_guard lock(lock_);
        report = findCrashReport(*filesystem_, gameDirectory_, outputHistory_);
    }
    auto code = std::to_string(exitCode);
    if (crashed) {
        addLogEntry(monitorEntry(LogEntry::Level::Fatal, "Process crashed with exit code " + code));
        // Flushed before the consumer is dropped; otherwise the exit message might never reach it.
        flushLogEntries();
        clearLogConsumer();
        readCrashReport(report.path, report.text);
    } else {
        addLogEntry(monitorEntry(LogEntry::Level::Info, "Process ended with exit code " + code));
        flushLogEntries();
        clearLogConsumer();
        onGameEnded();
    }
}

// Reads nothing from disk: the text comes from findCrashReport. Without a path, the crash is still
// recorded, with just the version id.
void RunningGameCallbacks::readCrashReport(const vantor::filesystem::path& reportPath,
                                           const std::string& report) {
    model::CrashData data;
    data.versionId = versionId_;
    if (!reportPath.empty()) {
        auto extension = reportPath.extension();
        // Another extension only leaves the report out; the instance is still marked as crashed
        // below.
        if (extension == ".log" || extension == ".txt") {
            data.crashReport = report;
            data.crashReportFile = reportPath.nativeString();
        } else {
            LOG_BREADCRUMB(Error, game)
                << "Tried to crash report a file with unknown format: " << reportPath;
            REPORT_EVENT(Error) << "Tried to crash report a file with unknown format";
        }
    }
    {
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId_)) {
            record->state = model::GameInstanceState::Crashed;
            // The record gets a copy, because `data` is moved into the callback's argument
            // afterwards.
            record->crash = data;
        }
    }
    // The close is reported outside the store: the controller takes its own
    // lock and then the store, so holding the store here could deadlock.
    if (auto callback = finishLaunch()) {
        callback(std::make_shared<model::CrashData>(std::move(data)));
    }
}

void RunningGameCallbacks::onGameEnded() {
    {
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId_)) {
            // A game that exits with 0 after a reported launch error keeps LaunchFailed, so the
            // error isn't hidden by a normal end.
            if (record->state != model::GameInstanceState::LaunchFailed) {
                record->state = model::GameInstanceState::Ended;
            }
        }
    }
    if (auto callback = finishLaunch()) {
        // A null argument tells the receiver that there was no crash.
        callback(nullptr);
    }
}

// May be reached both from a launch error and from the exit. The exchange hands the callback to
// the first caller and an empty function to later ones, and the flag limits folder removal to one
// run in the same way.
GameCallbacks::ClosedFunction RunningGameCallbacks::finishLaunch() {
    ClosedFunction callback;
    bool removeFolders = false;
    {
        std::lock_guard lock(lock_);
        flushTimer_.cancel();
        callback = std::exchange(exitCallback_, nullptr);
        removeFolders = !foldersRemoved_;
        foldersRemoved_ = true;
    }
    if (removeFolders) {
        // Outside the locked block because removeTempFolders takes `lock_` itself.
        removeTempFolders();
    }
    return callback;
}

void RunningGameCallbacks::removeTempFolders() {
    std::vector<vantor::filesystem::path> folders;
    {
        std::lock_guard lock(lock_);
        // Copied so that slow deletions don't hold up threads waiting for `lock_`.
        folders = tempFolders_;
    }
    bool failed = false;
    for (const auto& folder : folders) {
        std::error_code error;
        // Uses the error-code form, so one folder that can't be removed doesn't stop the rest.
        // Failures are logged one by one but reported as a single event.
        filesystem_->remove_all(folder, error);
        if (error) {
            failed = true;
            LOG_BREADCRUMB(Error, file) << "Couldn't remove " << folder << ": " << error;
        }
    }
    if (failed) {
        REPORT_EVENT(Error) << "Failed to remove folder(s)";
    }
}

std::deque<std::string> RunningGameCallbacks::outputHistory() const {
    std::lock_guard lock(lock_);
    // Returns a copy, which stays valid while the reader thread keeps adding and dropping lines.
    return outputHistory_;
}

std::size_t RunningGameCallbacks::pendingEntryCount() const {
    std::lock_guard lock(lock_);
    return pendingEntries_.size();
}

}  // namespace tarvelund_java
