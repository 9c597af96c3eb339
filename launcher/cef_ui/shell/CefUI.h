#pragma once
// The process UI over the browser layer. It tells from the command line in
// which role the process runs; in the main process it builds the main
// context and the message loop, starts the browser layer and runs the loop
// on the calling thread; a child process is handed to the layer and ends.
//
// Threads: as ui::UI says; showMainWindow also from the reopen listener,
// which it answers only once initialize has completed. Owns the main context
// and the message loop; the controller is shared with what the context builds.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefCommandLine.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/ProcessType.h"
#include "launcher/cef_ui/shell/ShellController.h"
#include "launcher/core/ui/UI.h"

namespace ui {

class CefUI final : public UI {
public:
    // Turns the core's controller into what the shell uses of it.
    using ControllerAdapter = std::function<std::shared_ptr<client::ShellController>(
        std::shared_ptr<controller::LauncherController>)>;

    struct Options {
        ControllerAdapter adapter;
        // Empty: the desktop's opener.
        client::ExternalOpener opener;
        // The web process extensions' folder; empty for none.
        std::string webExtensionsDirectory;
    };

    // argc and argv are not used: the command line is the process's own.
    CefUI(vantor::filesystem::base_filesystem& fs, int argc, char** argv, Options options);
    ~CefUI() override;

    void showMainWindow() override;
    bool isSubprocess() override { return processType_ != ProcessType::Browser; }
    std::int32_t initialize(std::shared_ptr<controller::LauncherController> controller) override;
    std::int32_t run() override;

    ProcessType processType() const { return processType_; }
    client::MainContext* mainContext() { return mainContext_.get(); }

    // The layer's settings for the main process; `accessCode` is the
    // VANILJSAS value (null when unset).
    static CefSettings browserSettings(const char* accessCode, const std::string& extensionsDir);

private:
    CefMainArgs mainArgs_;
    CefRefPtr<CefCommandLine> commandLine_;
    ProcessType processType_;
    vantor::filesystem::base_filesystem& fs_;
    std::unique_ptr<client::MainContext> mainContext_;
    std::unique_ptr<client::MainMessageLoop> mainMessageLoop_;
    Options options_;
    // Set once initialize has built the main context.
    std::atomic<bool> ready_{false};
};

}  // namespace ui
