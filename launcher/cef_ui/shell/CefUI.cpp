#include "launcher/cef_ui/shell/CefUI.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/shell/LauncherApp.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

#ifndef VANTOR_DEBUG_ACCESS_CODE
#define VANTOR_DEBUG_ACCESS_CODE ""
#endif

namespace ui {

namespace {

// Which display GTK was asked to open, in words.
std::string displayDescription() {
    const char* backend = std::getenv("GDK_BACKEND");
    const char* broadway = std::getenv("BROADWAY_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (backend != nullptr && std::strcmp(backend, "broadway") == 0) {
        return std::string("the Broadway display \"") + (broadway ? broadway : ":0") +
               "\" could not be opened (is broadwayd running?)";
    }
    if (x11 == nullptr && wayland == nullptr) {
        return "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    }
    return std::string("the display \"") + (x11 ? x11 : wayland) + "\" could not be opened";
}

}  // namespace

CefUI::CefUI(vantor::filesystem::base_filesystem& fs, int, char**, Options options)
    : commandLine_(CefCommandLine::CreateCommandLine()), fs_(fs), options_(std::move(options)) {
    commandLine_->InitFromProcess();
    processType_ = getProcessType(*commandLine_);
}

CefUI::~CefUI() {
    ready_ = false;
    commandLine_.reset();
    mainMessageLoop_.reset();
    if (mainContext_) {
        mainContext_->Shutdown();
        mainContext_.reset();
    }
}

CefSettings CefUI::browserSettings(const char* accessCode, const std::string& extensionsDir) {
    CefSettings settings;
    settings.no_sandbox = 1;
    // Without a build-time code (release builds carry none) the switches
    // stay off whatever the variable says.
    const char* expected = VANTOR_DEBUG_ACCESS_CODE;
    bool unlocked =
        accessCode != nullptr && expected[0] != '\0' && std::strcmp(accessCode, expected) == 0;
    settings.command_line_args_disabled = unlocked ? 0 : 1;
    settings.web_extensions_directory = extensionsDir;
    return settings;
}

std::int32_t CefUI::initialize(std::shared_ptr<controller::LauncherController> controller) {
    std::shared_ptr<client::ShellController> shell =
        options_.adapter ? options_.adapter(std::move(controller)) : nullptr;
    CefRefPtr<CefApp> application;
    if (processType_ == ProcessType::Browser) {
        if (!shell) {
            LOG_ERROR(startup) << "The browser shell has no controller.";
            return 1;
        }
        application = std::make_shared<client::LauncherAppBrowser>(*shell, fs_);
    } else {
        application = std::make_shared<client::LauncherAppOther>(fs_);
    }
    int result = CefExecuteProcess(mainArgs_, application, nullptr);
    if (result >= 0) {
        auto type = static_cast<int>(processType_);
        LOG_DEBUG(startup) << "args: " << commandLine_->GetCommandLineString();
        LOG_BREADCRUMB(Error, startup)
            << "Failed to execute process. Process type " << type << ", exit code " << result;
        REPORT_EVENT(Error) << "Failed to execute process (type " << type << ")";
        return result;
    }
    mainContext_ = std::make_unique<client::MainContext>(shell, fs_, options_.opener);
    CefSettings settings =
        browserSettings(std::getenv("VANILJSAS"), options_.webExtensionsDirectory);
    // The pages trust what the launcher's own requests trust.
    settings.ca_bundle_path = vantor::net::defaultCaBundlePath();
    mainMessageLoop_ = std::make_unique<client::MainMessageLoop>();
    if (!mainContext_->Initialize(mainArgs_, settings, application, nullptr)) {
        // Nothing was started, so nothing is shut down: without a browser no
        // window can show, and the launcher must not end as if it had run.
        LOG_BREADCRUMB(Error, startup) << "Failed to start the browser; no window can be shown.";
        // Said where the person who started the launcher looks: the window
        // that would have said it is what failed.
        std::cerr << "The launcher's window cannot be shown: " << displayDescription() << "\n";
        REPORT_EVENT(Error) << "Failed to start the browser";
        mainMessageLoop_.reset();
        mainContext_.reset();
        return 1;
    }
    // Published last: a reopen request from the listener thread reaches the
    // main context only once it is complete.
    ready_.store(true, std::memory_order_release);
    return 0;
}

std::int32_t CefUI::run() {
    if (!mainContext_) {
        return 0;
    }
    showMainWindow();
    if (mainContext_->GetRootWindowManager() != nullptr && mainMessageLoop_) {
        mainMessageLoop_->Run();
    }
    return 0;
}

void CefUI::showMainWindow() {
    if (!ready_.load(std::memory_order_acquire)) {
        // Before the shell is up: run() opens the main window anyway.
        LOG_INFO(startup) << "The main window opens once the launcher has started";
        return;
    }
    if (client::RootWindowManager* manager = mainContext_->GetRootWindowManager()) {
        manager->CreateMainWindow();
    }
}

}  // namespace ui
