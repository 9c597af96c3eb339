/*
 * Launches a Windows child process, streams its output to a callback and reports its exit code.
 * For a captured run, createStdoutPipe comes first, then start, then setCloseCallback, which
 * refuses to work before the process exists. Output travels from the child through the pipe to
 * readNext, which runs on the read thread driven by `io_`. The exit arrives on a system thread
 * pool thread in onExit, which waits on `outputDrained_` so that output is delivered before the
 * exit is reported. The destructor takes this apart in reverse: exit wait, read thread, then
 * handles.
 */
#include "launcher/core/game/process/Process_Windows.h"

#include <asio/post.hpp>

#include <atomic>
#include <chrono>

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/process/CommandLine.h"
#include "launcher/core/game/process/PlatformProcess.h"

namespace {

// The only state shared between process objects: no two pipes of one launcher
// may share a name.
std::atomic<unsigned> pipeCounter{0};

// How long the exit report waits for the rest of the output once the child has
// ended; only a descendant that keeps the pipe open makes it run out.
constexpr auto kDrainLimit = std::chrono::seconds(5);

// The process whose close callback runs on this thread, so that releasing it
// from inside the callback does not wait for the callback itself.
thread_local const WindowsProcess* exitingProcess = nullptr;

// Asks the system to allocate the text, which is why the address of the pointer is passed and
// LocalFree gives it back. A code without a system text, say 99999, yields "Windows error 99999";
// the buffer is then still null, which LocalFree accepts.
std::string systemMessage(DWORD code) {
    char* buffer = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text =
        length > 0 ? std::string(buffer, length) : "Windows error " + std::to_string(code);
    LocalFree(buffer);
    // System messages usually end in a line break, which would split a log line or an error shown
    // to the user.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Call this right after the failed call: a later API call, even a CloseHandle during cleanup, may
// overwrite the thread's last error. That is why the failure paths below fill `error` before
// closing handles.
std::string lastErrorText() {
    return systemMessage(GetLastError());
}

// Converts UTF-8 in two passes, first measuring and then writing. The explicit size means no
// terminator is counted: the two bytes of "é" give length 1. Empty text returns early because
// MultiByteToWideChar treats a size of 0 as an error.
std::wstring toWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// The attribute list that limits what a child inherits to the given handle.
class InheritOnly {
public:
    // The list stores the address of `handle`, not its value, so the caller's variable must stay
    // alive and unchanged until CreateProcessW has returned. The handle must also be inheritable,
    // which start() arranges beforehand.
    bool build(HANDLE& handle) {
        SIZE_T size = 0;
        // This call is expected to fail; it only reports how many bytes the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return false;
        }
        // Set before the update so that the destructor deletes the initialized list even if the
        // update fails.
        list_ = list;
        return UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle,
                                         sizeof handle, nullptr, nullptr) != FALSE;
    }
    ~InheritOnly() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    // Backs `list_`, so it must not be resized or moved once the list is initialized.
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::shared_ptr<Process> makePlatformProcess(vantor::filesystem::path workingDirectory,
                                             vantor::filesystem::path executable,
                                             std::vector<std::string> arguments) {
    return std::make_shared<WindowsProcess>(std::move(workingDirectory), std::move(executable),
                                            std::move(arguments));
}

// Starts a program and lets go of it: no output pipe, no inherited handles, a console of its own
// and no exit report. `error` is written only on failure.
bool startDetached(const vantor::filesystem::path& workingDirectory,
                   const vantor::filesystem::path& executable, std::string& error) {
    // With no separate program name given, Windows takes the program from the command line. The
    // quotes keep a path such as C:\Program Files\app.exe whole; without them C:\Program would be
    // tried first.
    std::wstring commandLine = toWide("\"" + executable.windows_string() + "\"");
    std::wstring directory = workingDirectory.native_wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    BOOL created =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                       nullptr, directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    if (!created) {
        error = lastErrorText();
        return false;
    }
    // Closing the handles does not end the child; it only drops this process's references to it.
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return true;
}

// The process id separates launchers running side by side and the counter separates the pipes of
// one launcher: id 4312 and counter 2 end the name in "_4312_2".
std::string WindowsProcess::stdoutPipeName(DWORD launcherProcessId, unsigned counter) {
    return "\\\\.\\pipe\\tarvelund_launcher_" + std::to_string(launcherProcessId) + "_" +
           std::to_string(counter);
}

WindowsProcess::WindowsProcess(vantor::filesystem::path workingDirectory,
                               vantor::filesystem::path executable,
                               std::vector<std::string> arguments)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      workingDirectory_(std::move(workingDirectory)) {}

// Destroying the object while the child still runs does not terminate the child; it only stops the
// reading and the exit report.
WindowsProcess::~WindowsProcess() {
    LOG_INFO(thread) << "Exiting process " << executable_;
    // The wait goes first: a running exit report may still be waiting for the
    // read thread to drain the pipe.
    unregisterCloseWait();
    if (readThread_.joinable()) {
        LOG_INFO(thread) << "Joining stdout thread";
        // The context has stopped by itself if the last read failed and left it without work.
        // Otherwise a read is still pending and run() would not return, so the join below would
        // hang without the stop.
        if (!io_.stopped()) {
            LOG_WARNING(thread) << "The io_service is still running work so signal it to stop..";
            io_.stop();
        }
        readThread_.join();
        LOG_INFO(thread) << "Joined!";
    }
    closeNamedHandle(process_handle_, "process_handle_");
    closeNamedHandle(thread_handle_, "thread_handle_");
    closeNamedHandle(stdout_write_, "stdout_write_");
    // The stream and `stdout_read_` hold the same handle once the pipe is set up, so only one of
    // them may close it.
    if (stdoutStream_) {
        std::error_code ignored;
        stdoutStream_->close(ignored);
    } else {
        closeNamedHandle(stdout_read_, "stdout_read_");
    }
}

// Treats both null and INVALID_HANDLE_VALUE as nothing to close, and resets the variable
// afterwards even on failure, so a repeated call cannot close a handle value that Windows has
// since reused.
bool WindowsProcess::closeNamedHandle(HANDLE& handle, const char* name) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return true;
    }
    bool closed = CloseHandle(handle) != FALSE;
    if (!closed) {
        LOG_BREADCRUMB(Error, thread) << "Couldn't close " << name << ": " << lastErrorText();
        REPORT_EVENT(Error) << "Failed to close process handle";
    }
    handle = INVALID_HANDLE_VALUE;
    return closed;
}

void WindowsProcess::unregisterCloseWait() {
    if (close_callback_handle_ == INVALID_HANDLE_VALUE) {
        return;
    }
    // Inside the close callback the wait cannot wait for itself.
    HANDLE completion = exitingProcess == this ? nullptr : INVALID_HANDLE_VALUE;
    // INVALID_HANDLE_VALUE makes the call block until a running callback has finished, while null
    // returns at once. In the null case the callback is still running, so ERROR_IO_PENDING is the
    // expected answer and not a failure.
    if (!UnregisterWaitEx(close_callback_handle_, completion) &&
        GetLastError() != ERROR_IO_PENDING) {
        LOG_BREADCRUMB(Error, thread)
            << "Couldn't unregister close_callback_handle_: " << lastErrorText();
        REPORT_EVENT(Error) << "Failed to unregister close callback";
    }
    close_callback_handle_ = INVALID_HANDLE_VALUE;
}

// Builds both ends of the pipe inside this process and hands the read end to asio. A failure
// closes whatever was opened, so the handles are back at INVALID_HANDLE_VALUE and the call can be
// repeated.
bool WindowsProcess::createStdoutPipe(std::string& error, OutputCallback callback) {
    if (stdout_read_ != INVALID_HANDLE_VALUE || process_handle_ != INVALID_HANDLE_VALUE) {
        error = "The output pipe must be created once, before the process starts";
        return false;
    }
    std::string name = stdoutPipeName(GetCurrentProcessId(), pipeCounter.fetch_add(1));
    SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    // A named pipe is used because the anonymous ones from CreatePipe do not support the
    // overlapped reads asio needs. One instance is allowed, and data flows only towards this end.
    stdout_read_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 1024, 1024,
                                    0, &notInherited);
    if (stdout_read_ == INVALID_HANDLE_VALUE) {
        error = lastErrorText();
        return false;
    }
    // Opening the name connects the client side at once. The handle is not inheritable yet;
    // start() changes that just before launching.
    stdout_write_ = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (stdout_write_ == INVALID_HANDLE_VALUE) {
        error = lastErrorText();
        closeNamedHandle(stdout_read_, "stdout_read_");
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool connected = false;
    if (overlapped.hEvent == nullptr) {
        error = lastErrorText();
    } else if (ConnectNamedPipe(stdout_read_, &overlapped)) {
        connected = true;
    } else {
        // Since the client end is already open, ERROR_PIPE_CONNECTED is the usual result here and
        // counts as success.
        DWORD code = GetLastError();
        if (code == ERROR_PIPE_CONNECTED) {
            connected = true;
        } else if (code == ERROR_IO_PENDING) {
            connected = WaitForSingleObject(overlapped.hEvent, INFINITE) == WAIT_OBJECT_0;
            if (!connected) {
                error = lastErrorText();
            }
        } else {
            error = systemMessage(code);
        }
    }
    closeNamedHandle(overlapped.hEvent, "overlapped.hEvent");
    if (!connected) {
        closeNamedHandle(stdout_write_, "stdout_write_");
        closeNamedHandle(stdout_read_, "stdout_read_");
        return false;
    }
    std::error_code assignFailure;
    stdoutStream_.emplace(io_);
    // From here on the stream owns the read handle. `stdout_read_` keeps the value for start(),
    // but must not be closed directly while the stream exists. If the assignment fails, ownership
    // stays here and the raw handle is closed below.
    stdoutStream_->assign(stdout_read_, assignFailure);
    if (assignFailure) {
        error = assignFailure.message();
        stdoutStream_.reset();
        closeNamedHandle(stdout_write_, "stdout_write_");
        closeNamedHandle(stdout_read_, "stdout_read_");
        return false;
    }
    pipeName_ = name;
    outputCallback_ = std::move(callback);
    error.clear();
    return true;
}

// Launches the child once per object. A failed launch leaves `process_handle_` invalid, so start()
// may be tried again with the same pipe.
bool WindowsProcess::start(std::string& error) {
    LOG_INFO(thread) << "Starting process " << executable_;
    if (process_handle_ != INVALID_HANDLE_VALUE) {
        error = "The process has already been started";
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    InheritOnly inheritOnly;
    bool redirect = stdout_write_ != INVALID_HANDLE_VALUE;
    if (redirect) {
        // A handle in the attribute list must itself be inheritable, so the write end is switched
        // on here and the read end explicitly off.
        if (!SetHandleInformation(stdout_write_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
            !SetHandleInformation(stdout_read_, HANDLE_FLAG_INHERIT, 0)) {
            error = lastErrorText();
            return false;
        }
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = INVALID_HANDLE_VALUE;
        // Output and errors share one pipe, so the output callback receives both in a single
        // stream and cannot tell them apart.
        startup.StartupInfo.hStdOutput = stdout_write_;
        startup.StartupInfo.hStdError = stdout_write_;
        // Only the write end may reach the child: a second game must not hold
        // the first game's pipe open.
        if (!inheritOnly.build(stdout_write_)) {
            error = lastErrorText();
            return false;
        }
        startup.lpAttributeList = inheritOnly.list();
    }
    std::wstring program = executable_.native_wstring();
    std::wstring commandLine =
        toWide(process_command_line::build(executable_.windows_string(), arguments_));
    std::wstring directory = workingDirectory_.native_wstring();
    PROCESS_INFORMATION info{};
    // The program path is passed separately, so no search takes place; the command line only
    // supplies the child's arguments. It has to be a writable buffer, because CreateProcessW may
    // modify it.
    BOOL created = CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, redirect ? TRUE : FALSE,
        redirect ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
    if (!created) {
        error = lastErrorText();
        return false;
    }
    process_handle_ = info.hProcess;
    thread_handle_ = info.hThread;
    processId_ = info.dwProcessId;
    if (redirect) {
        // The child holds its own copy; without ours the pipe breaks when the
        // child is gone, and that is how the output is known to be complete.
        closeNamedHandle(stdout_write_, "stdout_write_");
        // Without a pipe the flag keeps its initial true and onExit has nothing to wait for. With
        // one, it stays false until a read fails.
        outputDrained_ = false;
        readNext();
    }
    // The first read is queued before the thread starts, because run() returns as soon as there is
    // no work. Without a pipe the thread therefore ends at once.
    readThread_ = std::thread([this] { io_.run(); });
    LOG_INFO(thread) << "Read thread is " << readThread_.get_id();
    error.clear();
    return true;
}

// Keeps one read outstanding and queues the next only after the callback has returned, so
// `readBuffer_` is never overwritten while in use. Chunks hold at most 4096 bytes and ignore line
// ends: 5000 bytes may arrive as 4096 and then 904. A slow callback delays further reading.
void WindowsProcess::readNext() {
    stdoutStream_->async_read_some(asio::buffer(readBuffer_),
                                   [this](const std::error_code& failure, std::size_t count) {
                                       // A broken pipe, meaning the last write end was closed, and
                                       // a cancelled read both end the chain here.
                                       if (failure) {
                                           markOutputDrained();
                                           return;
                                       }
                                       if (count > 0 && outputCallback_) {
                                           outputCallback_(std::string(readBuffer_.data(), count));
                                       }
                                       readNext();
                                   });
}

void WindowsProcess::markOutputDrained() {
    {
        // Changing the flag under the mutex keeps the notification from falling between onExit's
        // check of the flag and its going to sleep.
        std::lock_guard lock(drainMutex_);
        outputDrained_ = true;
    }
    drainChanged_.notify_all();
}

std::uint64_t WindowsProcess::processId() const {
    return processId_;
}

bool WindowsProcess::setCloseCallback(CloseCallback callback, std::string& error) {
    if (process_handle_ == INVALID_HANDLE_VALUE) {
        error = "The process has not been started";
        return false;
    }
    // An earlier wait is removed first, so that onExit does not copy `closeCallback_` while it is
    // being replaced.
    unregisterCloseWait();
    closeCallback_ = std::move(callback);
    HANDLE wait = nullptr;
    // An ended process stays signaled, so a child that is already gone is still reported, and the
    // once-only flag keeps the wait from firing over and over.
    if (!RegisterWaitForSingleObject(&wait, process_handle_, onExitThunk, this, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        error = lastErrorText();
        closeCallback_ = nullptr;
        return false;
    }
    close_callback_handle_ = wait;
    error.clear();
    return true;
}

VOID CALLBACK WindowsProcess::onExitThunk(PVOID context, BOOLEAN) {
    static_cast<WindowsProcess*>(context)->onExit();
}

void WindowsProcess::onExit() {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process_handle_, &exitCode)) {
        LOG_BREADCRUMB(Error, thread) << "Couldn't read the exit code: " << lastErrorText();
    }
    LOG_INFO(thread) << "Finish any outstanding read/writes to the stdout stream";
    {
        // The last lines, where a crash shows, must reach the output callback
        // before the exit is reported.
        std::unique_lock lock(drainMutex_);
        // The predicate also covers output that was drained before this point, which returns
        // without waiting. If a grandchild still holds the write end, the wait gives up after five
        // seconds and the read is cancelled.
        if (!drainChanged_.wait_for(lock, kDrainLimit, [this] { return outputDrained_; })) {
            LOG_WARNING(thread) << "The output pipe is still open after the process ended";
            // Posting runs the cancel on the read thread, between its handlers, so the stream is
            // not used from two threads at once. The aborted read completes with an error, which
            // sets the flag the wait below needs.
            asio::post(io_, [this] {
                std::error_code failure;
                stdoutStream_->cancel(failure);
                if (failure) {
                    LOG_BREADCRUMB(Error, thread)
                        << "Failed to cancel game log pipe: " << failure.message();
                    REPORT_EVENT(Error) << "Failed to cancel game log pipe";
                }
            });
            drainChanged_.wait(lock, [this] { return outputDrained_; });
        }
    }
    // Nothing of the object is touched after the callback: its holder may
    // release it from inside.
    CloseCallback callback = closeCallback_;
    // If the callback drops the last reference, the destructor runs on this thread, and this mark
    // makes unregisterCloseWait choose the call that does not block. The mark is thread-local, so
    // resetting it afterwards does not touch the object.
    exitingProcess = this;
    if (callback) {
        callback(static_cast<std::uint32_t>(exitCode));
    }
    exitingProcess = nullptr;
}

vantor::filesystem::path WindowsProcess::executable() const {
    return executable_;
}

vantor::filesystem::path WindowsProcess::directory() const {
    return workingDirectory_;
}
