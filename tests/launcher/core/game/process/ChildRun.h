#pragma once
// Test support: collects what one child process writes and how it ends.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/core/game/process/Process.h"

class ChildRun {
public:
    // Wires the output pipe (unless `withPipe` is false), starts the child and
    // registers the close callback; fails the test on any error.
    void start(std::shared_ptr<Process> process, bool withPipe = true);
    // The two halves of start, for tests that interleave children.
    void preparePipe(std::shared_ptr<Process> process);
    void launch();

    // Waits until the close callback has run; false after the limit.
    bool waitForClose(std::chrono::milliseconds limit = std::chrono::seconds(60));

    std::string output() const;
    std::optional<std::uint32_t> exitCode() const;
    int closeCalls() const;
    // The output as it was when the close callback ran.
    std::string outputAtClose() const;

    std::shared_ptr<Process> process;

private:
    mutable std::mutex mutex_;
    std::condition_variable closed_;
    std::string output_;
    std::string outputAtClose_;
    std::optional<std::uint32_t> exitCode_;
    int closeCalls_ = 0;
};

// The test child program (tests/fixtures/process_child).
vantor::filesystem::path testChildPath();

// A fresh, empty folder for one test.
vantor::filesystem::path uniqueTempFolder();

// Process::create on the platform's default filesystem.
std::shared_ptr<Process> createProcess(const vantor::filesystem::path& workingDirectory,
                                       const vantor::filesystem::path& executable,
                                       std::vector<std::string> arguments);

std::vector<std::string> lines(const std::string& text);

// Ends a child at once (SIGKILL on Linux, TerminateProcess with 9 on Windows).
void killChild(std::uint64_t processId);
// The exit code a child ended by killChild reports.
std::uint32_t killedExitCode();
