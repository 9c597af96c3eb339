#pragma once
// What the bridge's tests share without a display: a table owner with one
// operation of every shape, a browser that records what it is sent (the
// real ones need a web view), captured log lines.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/controller/TaskRunner.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"
#include "tests/support/controller/SampleOperations.h"

namespace bridge_test {

using controller::MethodResult;

struct Table {
    test_support::SampleOperations owner;
    controller::TaskRunner tasks{"bridge_test"};
    controller::MethodTable table;
    Table() { test_support::bindSampleOperations(table, owner, tasks); }
};

class RecordingFrame final : public CefFrame {
public:
    explicit RecordingFrame(std::string url) : url_(std::move(url)) {}
    bool IsMain() override { return true; }
    bool IsValid() override { return true; }
    std::int64_t GetIdentifier() override { return 1; }
    std::string GetURL() override { return url_; }
    void LoadURL(const std::string& url) override { url_ = url; }
    void LoadString(const std::string&, const std::string& url) override { url_ = url; }
    void ExecuteJavaScript(const std::string&, const std::string&, int) override {}
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

private:
    std::string url_;
};

// Records every message sent to its page; any thread.
class RecordingBrowser final : public CefBrowser {
public:
    explicit RecordingBrowser(std::string url)
        : frame_(std::make_shared<RecordingFrame>(std::move(url))) {}
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    int GetIdentifier() override { return 7; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
    bool IsLoading() override { return false; }
    bool CanGoBack() override { return false; }
    bool CanGoForward() override { return false; }
    void GoBack() override {}
    void GoForward() override {}
    void Reload() override {}
    void StopLoad() override {}
    bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(message);
        changed_.notify_all();
        return true;
    }
    // Waits until `count` messages were sent (a failsafe deadline, not a
    // timing); the messages sent so far.
    std::vector<CefRefPtr<CefProcessMessage>> waitForMessages(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return sent_.size() >= count; });
        return sent_;
    }
    std::vector<CefRefPtr<CefProcessMessage>> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    CefRefPtr<RecordingFrame> frame_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CefRefPtr<CefProcessMessage>> sent_;
};

}  // namespace bridge_test
