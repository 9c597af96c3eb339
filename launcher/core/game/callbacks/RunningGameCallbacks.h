#pragma once
// The launcher's companion of one launch of the Java game: it turns the game's
// standard output (plain lines or log4j XML events) into log entries with the
// login token hidden, hands them to an attached log consumer, watches the game
// process, tells a crash from a normal end, reads the crash report the output
// names, records each outcome in the game-instances store and removes the
// launch's temporary folders.
//
// Threads: the output handler runs on the process's read thread, the exit
// handler on its exit-wait thread, the flush on a thread of its own (running
// only while a consumer is attached), the starter's reports on its threads and
// the consumer calls on the controller's caller. One lock guards the pending
// entries, the output history, the pending output, the consumer, the temporary
// folders and the exit callback. Made shared by the launch parts; the
// controller's launch holds it, the process only a weak reference.

#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/controller/GameLaunchParts.h"
#include "launcher/core/game/launch/LogConsumer.h"
#include "launcher/core/game/launch/LogEntry.h"
#include "launcher/core/utils/eventthread/EventThread.h"

namespace tarvelund_java {

class RunningGameCallbacks final : public GameCallbacks,
                                   public std::enable_shared_from_this<RunningGameCallbacks> {
public:
    // A consumer sees the game's output at most this late.
    static constexpr std::chrono::nanoseconds kFlushInterval{500'000};
    // Entries no consumer took, and lines kept for the crash-report search:
    // the oldest go first. The markers come at the end of a run.
    static constexpr std::size_t kMaxPendingEntries = 20'000;
    static constexpr std::size_t kMaxHistoryLines = 4'096;
    static constexpr std::size_t kMaxHistoryBytes = 8 * 1024 * 1024;

    RunningGameCallbacks(std::uint32_t instanceId, vantor::filesystem::base_filesystem& filesystem,
                         std::string versionId, GameController& owner);
    ~RunningGameCallbacks() override;
    RunningGameCallbacks(const RunningGameCallbacks&) = delete;
    RunningGameCallbacks& operator=(const RunningGameCallbacks&) = delete;

    void reportLaunchErrors(const std::vector<model::LaunchError>& errors) override;
    bool monitorProcess(std::shared_ptr<Process> process, ClosedFunction closed) override;
    void SetLogConsumer(std::shared_ptr<LogConsumer> consumer) override;
    void clearLogConsumer() override;
    void addLogEntry(LogEntry entry) override;
    void enableLog4jParsing() override;
    void addTempFolder(vantor::filesystem::path folder) override;
    void onGameReady() override;

    // The game's output, a piece at a time, cut anywhere.
    void parseLog4jEvent(const std::string& chunk);
    // Offers the pending entries to the consumer once, now.
    void flushLogEntries();
    // The process has ended (its output read to the end).
    void onProcessExit(std::int32_t exitCode);

    // Copies, for tests and diagnostics.
    std::deque<std::string> outputHistory() const;
    std::size_t pendingEntryCount() const;

private:
    // The helpers below marked "locked" run with the lock held.
    void handlePiece(const std::string& piece, std::vector<LogEntry>& entries);  // locked
    void appendHistory(std::string line);                                        // locked
    void appendPending(LogEntry entry);                                          // locked
    void armFlushTimer();                                                        // locked
    void onFlushTimer(const std::error_code& error);
    void readCrashReport(const vantor::filesystem::path& reportPath, const std::string& report);
    void onGameEnded();
    // Takes the exit callback and removes the temporary folders the first time
    // the launch reaches an end; empty every later time.
    ClosedFunction finishLaunch();
    void removeTempFolders();

    vantor::filesystem::base_filesystem* filesystem_;
    std::shared_ptr<Process> process_;
    LogEntryList pendingEntries_;
    std::shared_ptr<LogConsumer> consumer_;
    mutable std::mutex lock_;
    std::deque<std::string> outputHistory_;
    std::size_t historyBytes_ = 0;
    std::vector<vantor::filesystem::path> tempFolders_;
    bool foldersRemoved_ = false;
    bool log4jMode_ = false;
    std::string pendingOutput_;
    std::string versionId_;
    vantor::filesystem::path gameDirectory_;
    std::uint32_t instanceId_;
    // Not the controller itself: a launch may outlive it.
    std::shared_ptr<GameControllerLink> owner_;
    ClosedFunction exitCallback_;
    bool monitored_ = false;
    // Serialises attaching and removing consumers, which start and stop the
    // flush thread; never taken on the flush thread.
    std::mutex consumerControl_;
    // The destructor stops the flush thread before the timer goes.
    EventThread flushThread_;
    asio::steady_timer flushTimer_;
};

}  // namespace tarvelund_java
