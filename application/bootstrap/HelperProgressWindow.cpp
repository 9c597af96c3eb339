/*
 * Drives a dialog in a child process by writing one-letter commands, one per line, to a socket
 * pair. The setters store the latest values under the lock and send them; before the window is
 * shown, sending does nothing, and show() starts the child and replays what was stored. Closing
 * the window or a failed send drops the socket, while the process id is kept until the destructor
 * collects the child.
 */
#include "application/bootstrap/HelperProgressWindow.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace bootstrap {

HelperProgressWindow::HelperProgressWindow(std::string program) : program_(std::move(program)) {}

HelperProgressWindow::~HelperProgressWindow() {
    std::lock_guard<std::mutex> hold(lock_);
    endHelper();
}

bool HelperProgressWindow::running() const {
    std::lock_guard<std::mutex> hold(lock_);
    return socket_ >= 0;
}

void HelperProgressWindow::send(char command, const std::string& value) {
    if (socket_ < 0) {
        return;
    }
    std::string line(1, command);
    line += ' ';
    for (char c : value) {
        // Line breaks become spaces because a line break ends a command: status "a\nb" goes out as
        // "S a b" and not as two commands.
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a write to a vanished helper into an error; without it SIGPIPE would
        // by default end this process. A send may also take only part of the line, hence the loop.
        const ssize_t n = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The helper is gone (the user may have closed its window for
            // good); the update goes on without it.
            ::close(socket_);
            socket_ = -1;
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void HelperProgressWindow::startHelper() {
    int ends[2];
    // Close-on-exec keeps our end out of the helper. If it inherited a copy, it would not see the
    // end of its input when we close ours.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made on descriptor 0 does not carry the close-on-exec flag, so it survives as the
    // helper's standard input.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    // posix_spawn takes non-const argument pointers, so these are writable local copies that last
    // until the call returns.
    std::string program = program_;
    std::string option = kProgressWindowSwitch;
    char* argv[] = {program.data(), option.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return;
    }
    socket_ = ends[0];
    helper_ = pid;
}

void HelperProgressWindow::endHelper() {
    // The socket is closed before the wait, because the helper runs until its input ends; waiting
    // first could hang for good.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (helper_ > 0) {
        int status = 0;
        while (::waitpid(helper_, &status, 0) < 0 && errno == EINTR) {
        }
        helper_ = -1;
    }
}

void HelperProgressWindow::show() {
    std::lock_guard<std::mutex> hold(lock_);
    if (shown_) {
        return;
    }
    // Set before the start, so a helper that could not be started is not tried again by a later
    // show().
    shown_ = true;
    startHelper();
    send('S', status_);
    send('D', detail_);
    send('M', indeterminate_ ? "1" : "0");
    // The initial -1 means that no progress has been set yet, so the helper is sent none.
    if (progress_ >= 0) {
        send('P', std::to_string(progress_));
    }
}

void HelperProgressWindow::setProgress(double percent) {
    std::lock_guard<std::mutex> hold(lock_);
    if (percent == progress_) {
        return;
    }
    progress_ = percent;
    // In indeterminate mode the value is only remembered, not sent.
    if (!indeterminate_) {
        send('P', std::to_string(percent));
    }
}

void HelperProgressWindow::setIndeterminate(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    if (on == indeterminate_) {
        return;
    }
    indeterminate_ = on;
    send('M', on ? "1" : "0");
}

void HelperProgressWindow::setStatusText(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    status_ = text;
    send('S', text);
}

void HelperProgressWindow::setDetailText(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    detail_ = text;
    send('D', text);
}

void HelperProgressWindow::closeWindow() {
    std::lock_guard<std::mutex> hold(lock_);
    // Closing the socket ends the helper's loop; its exit is collected by
    // the destructor, so close() does not wait.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

}  // namespace bootstrap
