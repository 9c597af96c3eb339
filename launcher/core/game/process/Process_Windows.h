#pragma once
// The Windows child process: CreateProcessW with only the output pipe's write
// end inherited, an overlapped named pipe read through asio, and an exit wait
// registered with the system's thread pool.
//
// Threads: see Process. The object owns its handles and the read thread; the
// wait is unregistered (waiting for a running callback) before destruction, so
// the object outlives every callback.

#include <windows.h>

#include <asio/io_context.hpp>
#include <asio/windows/stream_handle.hpp>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "launcher/core/game/process/Process.h"

class WindowsProcess final : public Process {
public:
    WindowsProcess(vantor::filesystem::path workingDirectory, vantor::filesystem::path executable,
                   std::vector<std::string> arguments);
    ~WindowsProcess() override;
    WindowsProcess(const WindowsProcess&) = delete;
    WindowsProcess& operator=(const WindowsProcess&) = delete;

    bool start(std::string& error) override;
    std::uint64_t processId() const override;
    bool setCloseCallback(CloseCallback callback, std::string& error) override;
    bool createStdoutPipe(std::string& error, OutputCallback callback) override;
    vantor::filesystem::path executable() const override;
    vantor::filesystem::path directory() const override;

    // The name of the output pipe; empty before createStdoutPipe.
    const std::string& pipeName() const { return pipeName_; }

    // "\\.\pipe\tarvelund_launcher_" + launcher process id + "_" + counter.
    static std::string stdoutPipeName(DWORD launcherProcessId, unsigned counter);

private:
    static VOID CALLBACK onExitThunk(PVOID context, BOOLEAN timedOut);
    void onExit();
    void readNext();
    void markOutputDrained();
    void unregisterCloseWait();
    static bool closeNamedHandle(HANDLE& handle, const char* name);

    vantor::filesystem::path executable_;
    std::vector<std::string> arguments_;
    CloseCallback closeCallback_;
    HANDLE process_handle_ = INVALID_HANDLE_VALUE;
    HANDLE thread_handle_ = INVALID_HANDLE_VALUE;
    HANDLE close_callback_handle_ = INVALID_HANDLE_VALUE;
    OutputCallback outputCallback_;
    HANDLE stdout_read_ = INVALID_HANDLE_VALUE;
    HANDLE stdout_write_ = INVALID_HANDLE_VALUE;
    asio::io_context io_;
    std::thread readThread_;
    std::array<char, 4096> readBuffer_{};
    std::optional<asio::windows::stream_handle> stdoutStream_;
    vantor::filesystem::path workingDirectory_;
    std::uint64_t processId_ = 0;
    std::string pipeName_;
    std::mutex drainMutex_;
    std::condition_variable drainChanged_;
    bool outputDrained_ = true;
};
