#pragma once
// The progress window where there is no display: status and detail lines and
// every tenth of the bar on standard error. Any thread; one lock.

#include <mutex>

#include "application/bootstrap/ProgressWindow.h"

namespace bootstrap {

class ConsoleProgressWindow final : public ProgressWindow {
public:
    void setProgress(double percent) override;
    void setStatusText(const std::string& text) override;
    void setDetailText(const std::string& text) override;
    void show() override;
    void setIndeterminate(bool on) override;

private:
    void closeWindow() override;

    std::mutex lock_;
    bool shown_ = false;
    bool closed_ = false;
    bool indeterminate_ = false;
    int lastTenth_ = -1;
};

}  // namespace bootstrap
