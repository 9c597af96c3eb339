#pragma once
// The shell's callbacks as the controller and the Java game's parts reach
// them. Those may hold on to a link after the shell is gone (a launch still
// preparing, a task in flight), so each call goes through here and finds
// nothing once the shell has cut the links.
//
// Threads: any; a call runs under the link's lock, so cutting waits for a
// call in progress and none starts afterwards, except the cookie deletion
// and the sign-in window factory, which wait for the UI thread and so run
// outside it (their callbacks find the shell on the UI thread themselves).
// Shared by the adapter and whatever it hands a callback to.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/src/utils/filesystem/path.h"
#include "launcher/cef_ui/shell/ShellController.h"

namespace client {

class ShellLinks {
public:
    using ExtractFile = std::function<std::optional<std::string>(
        const std::string& entryName, const vantor::filesystem::path& target)>;

    void setExtractFile(ExtractFile callback);
    void setShowLog(std::function<void(std::uint32_t)> callback);
    void setCloseMainWindow(std::function<void()> callback);
    void setClearCookies(std::function<void()> callback);
    void setXalWebViewFactory(XalWebViewFactory factory);

    // Without a shell the packaged files cannot be reached: the reason.
    std::optional<std::string> extractFile(const std::string& entryName,
                                           const vantor::filesystem::path& target);
    void showLog(std::uint32_t instanceId);
    void closeMainWindow();
    // Unlike the others, these two run outside the lock: they wait for the
    // UI thread, which may be the one cutting the links. Nothing once cut.
    void clearCookies();
    std::shared_ptr<XalWebView> createXalWebView(const std::string& startUrl);

    // Drops every callback; calls from then on do nothing.
    void cut();

private:
    std::mutex mutex_;
    ExtractFile extractFile_;
    std::function<void(std::uint32_t)> showLog_;
    std::function<void()> closeMainWindow_;
    std::function<void()> clearCookies_;
    XalWebViewFactory xalWebViewFactory_;
};

}  // namespace client
