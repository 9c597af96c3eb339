/*
 * Runs a child process for a test and gathers its output, exit code and number of close calls. The
 * callbacks write these fields under mutex_ and the getters copy them out under the same lock, so
 * a test may read them at any time. The pipe has to be set up before launch, and waitForClose
 * before the final values are checked.
 */
#include "tests/launcher/core/game/process/ChildRun.h"

#include <gtest/gtest.h>

#include "common/src/utils/filesystem/default_filesystem.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <sstream>

void ChildRun::start(std::shared_ptr<Process> started, bool withPipe) {
    if (withPipe) {
        preparePipe(std::move(started));
    } else {
        process = std::move(started);
    }
    launch();
}

void ChildRun::preparePipe(std::shared_ptr<Process> started) {
    process = std::move(started);
    std::string error;
    // The callback captures this, so the ChildRun must outlive the process's callbacks. Chunks are
    // appended as they come and may end in the middle of a line.
    ASSERT_TRUE(process->createStdoutPipe(error, [this](const std::string& chunk) {
        std::lock_guard lock(mutex_);
        output_ += chunk;
    })) << error;
}

void ChildRun::launch() {
    std::string error;
    ASSERT_TRUE(process->start(error)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(process->setCloseCallback(
        [this](std::uint32_t code) {
            {
                std::lock_guard lock(mutex_);
                exitCode_ = code;
                ++closeCalls_;
                // Kept apart from output_ so a test can tell whether anything arrived after the
                // close.
                outputAtClose_ = output_;
            }
            closed_.notify_all();
        },
        error))
        << error;
}

bool ChildRun::waitForClose(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The count is tested before waiting, so a child that closed earlier returns at once.
    return closed_.wait_for(lock, limit, [this] { return closeCalls_ > 0; });
}

std::string ChildRun::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string ChildRun::outputAtClose() const {
    std::lock_guard lock(mutex_);
    return outputAtClose_;
}

std::optional<std::uint32_t> ChildRun::exitCode() const {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

int ChildRun::closeCalls() const {
    std::lock_guard lock(mutex_);
    return closeCalls_;
}

std::shared_ptr<Process> createProcess(const vantor::filesystem::path& workingDirectory,
                                       const vantor::filesystem::path& executable,
                                       std::vector<std::string> arguments) {
    return Process::create(vantor::filesystem::default_filesystem(), workingDirectory, executable,
                           std::move(arguments));
}

vantor::filesystem::path uniqueTempFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // The counter separates calls within one test program, the random number separates programs
    // running at the same time.
    auto folder =
        std::filesystem::temp_directory_path() /
        ("process_test_" + std::to_string(random()) + "_" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(folder);
    // canonical needs an existing path, hence the folder is created first. The UTF-8 text is then
    // copied into a plain string for from_native.
    auto text = std::filesystem::canonical(folder).u8string();
    return vantor::filesystem::path::from_native(std::string(text.begin(), text.end()));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Windows line ends leave a '\r' behind; without it the same expectations fit both
        // platforms.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        result.push_back(line);
    }
    return result;
}
