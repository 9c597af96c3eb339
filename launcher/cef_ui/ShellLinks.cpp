/*
 * Holds the shell's five callbacks behind one mutex, so that they can be set, called and cut from
 * different threads. Three of the calls run with the mutex held, while the cookie deletion and the
 * web view factory are copied out first. With no callback set, a call does nothing, returns null
 * or, for extraction, returns a text with the reason.
 */
#include "launcher/cef_ui/ShellLinks.h"

namespace client {

void ShellLinks::setExtractFile(ExtractFile callback) {
    std::lock_guard lock(mutex_);
    extractFile_ = std::move(callback);
}

void ShellLinks::setShowLog(std::function<void(std::uint32_t)> callback) {
    std::lock_guard lock(mutex_);
    showLog_ = std::move(callback);
}

void ShellLinks::setCloseMainWindow(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    closeMainWindow_ = std::move(callback);
}

void ShellLinks::setClearCookies(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    clearCookies_ = std::move(callback);
}

void ShellLinks::setXalWebViewFactory(XalWebViewFactory factory) {
    std::lock_guard lock(mutex_);
    xalWebViewFactory_ = std::move(factory);
}

std::optional<std::string> ShellLinks::extractFile(const std::string& entryName,
                                                   const vantor::filesystem::path& target) {
    // The mutex is not recursive, so a callback run under it must not set, call or cut a link on
    // the same thread, or it would deadlock.
    std::lock_guard lock(mutex_);
    if (!extractFile_) {
        return std::string("UI isn't available yet.");
    }
    return extractFile_(entryName, target);
}

void ShellLinks::showLog(std::uint32_t instanceId) {
    std::lock_guard lock(mutex_);
    if (showLog_) {
        showLog_(instanceId);
    }
}

void ShellLinks::closeMainWindow() {
    std::lock_guard lock(mutex_);
    if (closeMainWindow_) {
        closeMainWindow_();
    }
}

void ShellLinks::clearCookies() {
    std::function<void()> clear;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps the function alive if a cut empties the member meanwhile, so the deletion
        // can still run after the cut has returned.
        clear = clearCookies_;
    }
    if (clear) {
        clear();
    }
}

std::shared_ptr<XalWebView> ShellLinks::createXalWebView(const std::string& startUrl) {
    XalWebViewFactory factory;
    {
        std::lock_guard lock(mutex_);
        factory = xalWebViewFactory_;
    }
    return factory ? factory(startUrl) : nullptr;
}

void ShellLinks::cut() {
    std::lock_guard lock(mutex_);
    extractFile_ = nullptr;
    showLog_ = nullptr;
    closeMainWindow_ = nullptr;
    clearCookies_ = nullptr;
    xalWebViewFactory_ = nullptr;
}

}  // namespace client
