#pragma once
// The application object and the browser layer's start and end.
//
// Start-up order in the browser (main) process: CefExecuteProcess answers -1;
// CefInitialize (on the thread that becomes the UI thread) starts the task
// threads, GTK and the web context, asks the application to register its
// custom schemes and posts OnContextInitialized; CefRunMessageLoop runs until
// CefQuitMessageLoop; CefShutdown ends it all. There are no child processes of
// the layer's own: web processes are WebKit's, and the renderer side of the
// application lives in the web process extension (CefRenderer.h).

#include <cstdint>
#include <string>

#include "launcher/cef_ui/base/CefBase.h"
#include "launcher/cef_ui/layer/CefCommandLine.h"
#include "launcher/cef_ui/messages/CefValues.h"

class CefSchemeRegistrar {
public:
    virtual ~CefSchemeRegistrar() = default;
    virtual bool AddCustomScheme(const std::string& schemeName, bool isStandard, bool isLocal,
                                 bool isDisplayIsolated, bool isSecure, bool isCorsEnabled,
                                 bool isCspBypassing) = 0;
};

class CefBrowserProcessHandler {
public:
    virtual ~CefBrowserProcessHandler() = default;
    // UI thread, once the layer is up.
    virtual void OnContextInitialized() {}
    // For each new web process: its command line (what the extension receives)
    // and extra information handed to it. UI thread.
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine>) {}
    virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue>) {}
    virtual void OnScheduleMessagePumpWork(std::int64_t) {}
};

class CefRenderProcessHandler;
class CefResourceBundleHandler;

class CefApp {
public:
    virtual ~CefApp() = default;
    virtual void OnBeforeCommandLineProcessing(const std::string&, CefRefPtr<CefCommandLine>) {}
    virtual void OnRegisterCustomSchemes(CefSchemeRegistrar*) {}
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

struct CefMainArgs {
    int argc = 0;
    char** argv = nullptr;
};

struct CefSettings {
    int no_sandbox = 0;
    // When 0, switches on the process command line take effect (today:
    // "remote-debugging-port", which opens the web inspector on 127.0.0.1).
    int command_line_args_disabled = 1;
    // The folder of web process extensions; empty for none.
    std::string web_extensions_directory;
    // A PEM bundle of authorities trusted besides the system's, for sites
    // whose certificates they signed; empty for none.
    std::string ca_bundle_path;
};

// -1 in the browser process (no "type" switch); otherwise the exit code of a
// child process, which has nothing to do here (0).
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* sandboxInfo);

// False when there is no display or the layer is already running.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* sandboxInfo);
// Once it returns, the UI thread takes no more posted tasks (those queued
// are dropped), so nothing waits for a task that can no longer run.
void CefRunMessageLoop();
// Any thread.
void CefQuitMessageLoop();
// UI thread, after the message loop returned. Closes what is left.
void CefShutdown();

// The inspector address the settings and command line ask for, if any
// ("127.0.0.1:PORT").
std::string CefRemoteDebuggingAddress(const CefSettings& settings,
                                      const CefCommandLine& commandLine);
