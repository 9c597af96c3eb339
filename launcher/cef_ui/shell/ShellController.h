#pragma once
// What the browser shell needs of the launcher controller, so the shell can
// be built and tested apart from the controller; the core's UI factory
// adapts the real controller to it. The controller outlives every shell
// object holding it (all share it).
//
// Threads: the getters from any thread; the setters and onUiInitialized on
// the UI thread during the main context's initialisation. The callbacks
// handed in may be called from any thread (they switch threads themselves),
// except where said.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/cef_ui/shell/BrowserBridge.h"
#include "launcher/core/game/launch/LogConsumer.h"

namespace client {

class XalWebView;

// Opens a sign-in window on a start address for XAL; none when it cannot.
using XalWebViewFactory = std::function<std::shared_ptr<XalWebView>(const std::string& startUrl)>;

// The Java game's side, for launcher types 0 and 2: owned by the main context.
class GameSession {
public:
    virtual ~GameSession() = default;
    // True when no Java game runs or is starting. UI thread.
    virtual bool isIdle() = 0;
    // Run when a game ends and the launcher is not shown again / is shown
    // again (any thread).
    virtual void setShutdownCheckCallback(std::function<void()> callback) = 0;
    virtual void setShowMainWindowCallback(std::function<void()> callback) = 0;
    // Hands the consumer the log of the running instance from now on (an
    // instance that does not run changes nothing); the detach takes it off
    // every instance that holds it. UI thread.
    virtual void AttachLogConsumer(std::uint32_t instanceId,
                                   std::shared_ptr<LogConsumer> consumer) = 0;
    virtual void DetachLogConsumer(const std::shared_ptr<LogConsumer>& consumer) = 0;
};

class ShellController {
public:
    using ExtractFileCallback = std::function<std::optional<std::string>(
        const std::string& entryName, const vantor::filesystem::path& target)>;

    virtual ~ShellController() = default;

    // 0 Java game, 1 second game, 2 unified.
    virtual std::int32_t launcherType() const = 0;
    virtual vantor::filesystem::path workDirectory() const = 0;
    virtual std::optional<vantor::filesystem::path> lockDirectory() const = 0;

    // Makes the Java game's session (launcher types 0 and 2) and hands the
    // controller its launch-game callback bound to it.
    virtual std::unique_ptr<GameSession> createGameSession(
        vantor::filesystem::base_filesystem& fs) = 0;

    virtual void setExtractFileCallback(ExtractFileCallback callback) = 0;
    virtual void setShowLogCallback(std::function<void(std::uint32_t instanceId)> callback) = 0;
    virtual void setCloseMainWindowCallback(std::function<void()> callback) = 0;
    virtual void setClearCookiesCallback(std::function<void()> callback) = 0;
    // The factory is called on XAL's worker thread and waits for the UI thread.
    virtual void setXalWebViewFactory(XalWebViewFactory factory) = 0;
    // The hooks are in place: the second game's silent sign-in may start.
    virtual void startInitialXalSignIn() = 0;

    // The browser process's end of the page bridge, over this controller;
    // none leaves the pages without TVLauncher calls. UI thread, once, by
    // the main context's initialisation.
    virtual std::shared_ptr<BrowserBridge> createBrowserBridge() { return nullptr; }

    // The main context is up. UI thread.
    virtual void onUiInitialized() = 0;

    // Shutdown, UI thread, in this order: first the controller's hooks stop
    // reaching the shell (nothing arriving during exit finds objects being
    // torn down), then the controller's own work ends (its tasks, pending
    // page calls and services), before the shell's objects go.
    virtual void disconnectShell() {}
    virtual void stopWork() {}
};

}  // namespace client
