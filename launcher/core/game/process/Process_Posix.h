#pragma once
// The Linux child process: posix_spawn with only the standard descriptors
// inherited, a close-on-exec output pipe read through asio, and a pidfd wait
// thread that reports the exit once the output has been read to its end.
//
// Threads: see Process. The object owns its descriptors, the read thread and
// the wait thread; the wait thread shares only `ExitWatch` with it, so the last
// reference may even be dropped inside the close callback.

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <sys/types.h>
#include <array>
#include <memory>
#include <optional>
#include <thread>

#include "launcher/core/game/process/Process.h"

class PosixProcess final : public Process {
public:
    PosixProcess(vantor::filesystem::path workingDirectory, vantor::filesystem::path executable,
                 std::vector<std::string> arguments);
    ~PosixProcess() override;
    PosixProcess(const PosixProcess&) = delete;
    PosixProcess& operator=(const PosixProcess&) = delete;

    bool start(std::string& error) override;
    std::uint64_t processId() const override;
    bool setCloseCallback(CloseCallback callback, std::string& error) override;
    bool createStdoutPipe(std::string& error, OutputCallback callback) override;
    bool addEnvironment(const std::string& name, const std::string& value) override;
    vantor::filesystem::path executable() const override;
    vantor::filesystem::path directory() const override;

    struct ExitWatch;

private:
    void readNext();
    // The inherited environment with the added variables in place.
    std::vector<std::string> childEnvironment() const;
    void stopWatching();
    void joinReadThread();

    vantor::filesystem::path executable_;
    std::vector<std::string> arguments_;
    // "NAME=value" entries added to the inherited environment.
    std::vector<std::string> addedEnvironment_;
    vantor::filesystem::path workingDirectory_;
    OutputCallback outputCallback_;
    int stdoutRead_ = -1;
    int stdoutWrite_ = -1;
    asio::io_context io_;
    std::optional<asio::posix::stream_descriptor> stdoutStream_;
    std::array<char, 4096> readBuffer_{};
    std::thread readThread_;
    std::shared_ptr<ExitWatch> exitWatch_;
    std::thread waitThread_;
    pid_t pid_ = 0;
};
