#pragma once
// The progress window on a display. GTK may run on one thread of a process
// only, and the core later runs it on the main thread, so the dialog lives in
// a helper process (the bootstrap started with kProgressWindowSwitch) that
// reads one command a line from a socket on its standard input. Any thread;
// one lock. The window owns the helper and its socket.

#include <sys/types.h>

#include <mutex>
#include <string>

#include "application/bootstrap/ProgressWindow.h"

namespace bootstrap {

inline constexpr const char* kProgressWindowSwitch = "--progressWindow";

class HelperProgressWindow final : public ProgressWindow {
public:
    // `program`: the bootstrap's own executable.
    explicit HelperProgressWindow(std::string program);
    // Ends the helper (the socket's end tells it) and waits for it.
    ~HelperProgressWindow() override;

    void setProgress(double percent) override;
    void setStatusText(const std::string& text) override;
    void setDetailText(const std::string& text) override;
    void show() override;
    void setIndeterminate(bool on) override;

    // Whether a helper runs (false before show and when it could not start).
    bool running() const;

private:
    void closeWindow() override;
    // Under the lock.
    void send(char command, const std::string& value);
    void startHelper();
    void endHelper();

    const std::string program_;
    mutable std::mutex lock_;
    int socket_ = -1;
    pid_t helper_ = -1;
    bool shown_ = false;
    bool indeterminate_ = false;
    double progress_ = -1.0;
    std::string status_;
    std::string detail_;
};

// The helper's side: shows the dialog and follows the commands on standard
// input until it ends; the exit code of the helper process.
int runProgressDialog();

}  // namespace bootstrap
