/*
 * Starts, runs and ends the layer on top of GTK and WebKitGTK. CefInitialize builds one LayerState
 * with the web context, the custom schemes and the main loop, and installs it with setState; the
 * other functions find it through state() and do nothing when it is null. CefRunMessageLoop then
 * blocks until CefQuitMessageLoop, and CefShutdown takes everything down in a fixed order.
 * Whenever WebKit prepares a web process, a signal handler packs the command line and the
 * application's extra values for it.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/LayerState.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/cef_ui/layer/UiThreadGuard.h"
#include "launcher/cef_ui/layer/WebKitBrowser.h"
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace cef_layer {
namespace {

// Writes straight into the caller's list, which must outlive it. Nothing reaches WebKit here;
// CefInitialize registers the collected schemes after the application's callback has returned.
class Registrar final : public CefSchemeRegistrar {
public:
    explicit Registrar(std::vector<CustomScheme>& schemes) : schemes_(schemes) {}
    bool AddCustomScheme(const std::string& name, bool standard, bool local, bool displayIsolated,
                         bool secure, bool corsEnabled, bool cspBypassing) override {
        if (name.empty()) {
            return false;
        }
        for (const auto& scheme : schemes_) {
            // A name can be taken once; the first registration stays and the later one is refused.
            if (scheme.name == name) {
                return false;
            }
        }
        schemes_.push_back(
            {name, standard, local, displayIsolated, secure, corsEnabled, cspBypassing});
        return true;
    }

private:
    std::vector<CustomScheme>& schemes_;
};

// Each new web process receives its command line and the extra information
// the application gives it, as the extension's initialisation data
// ("(asav)").
void onInitializeWebExtensions(WebKitWebContext* context, gpointer) {
    LayerState* layer = state();
    if (layer == nullptr) {
        return;
    }
    auto commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromProcess();
    // Appended after the process's own switches, so it wins over an earlier "type", as
    // GetSwitchValue takes the last one.
    commandLine->AppendSwitchWithValue("type", "renderer");
    auto extra = CefListValue::Create();
    if (auto handler =
            layer->application ? layer->application->GetBrowserProcessHandler() : nullptr) {
        // Both calls come before the packing below, so what the application adds to the command
        // line or to the list still reaches the web process.
        handler->OnBeforeChildProcessLaunch(commandLine);
        handler->OnRenderProcessThreadCreated(extra);
    }
    GVariantBuilder argv;
    g_variant_builder_init(&argv, G_VARIANT_TYPE("as"));
    for (const auto& item : commandLine->GetArgv()) {
        g_variant_builder_add(&argv, "s", item.c_str());
    }
    // The '@' marks insert finished variants: an array of strings for the command line and an
    // array of variants for the extra values.
    GVariant* data =
        g_variant_new("(@as@av)", g_variant_builder_end(&argv), encodeArguments(*extra));
    webkit_web_context_set_web_extensions_initialization_user_data(context, data);
}

// Empty when there is no "type" switch, and also when it has no value. Without usable arguments
// the process's own command line is read.
std::string processTypeOf(const CefMainArgs& args) {
    auto commandLine = CefCommandLine::CreateCommandLine();
    if (args.argc > 0 && args.argv != nullptr) {
        commandLine->InitFromArgv(args.argc, args.argv);
    } else {
        commandLine->InitFromProcess();
    }
    return commandLine->HasSwitch("type") ? commandLine->GetSwitchValue("type") : std::string();
}

}  // namespace
}  // namespace cef_layer

std::string CefRemoteDebuggingAddress(const CefSettings& settings,
                                      const CefCommandLine& commandLine) {
    if (settings.command_line_args_disabled != 0 ||
        !commandLine.HasSwitch("remote-debugging-port")) {
        return {};
    }
    std::string port = commandLine.GetSwitchValue("remote-debugging-port");
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    int number = std::atoi(port.c_str());
    if (number <= 0 || number > 65535) {
        return {};
    }
    // Only this machine may reach the inspector.
    return "127.0.0.1:" + port;
}

// Without a process type the answer is -1, which tells the caller that this is the browser process
// and that it should go on to CefInitialize. With one it is 0, an exit code; no work of that
// process is done here.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp>, void*) {
    return cef_layer::processTypeOf(args).empty() ? -1 : 0;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void*) {
    using namespace cef_layer;
    // One layer at a time: a second call fails until CefShutdown has cleared the state.
    if (state() != nullptr) {
        return false;
    }
    // Unlike gtk_init, this reports a missing display instead of ending the program.
    if (!gtk_init_check(nullptr, nullptr)) {
        return false;
    }
    // Broadway reports no resolution (-1): the pages would then be laid out
    // for a negative size, a column a few pixels wide. The views are made
    // after this, at the usual 96 dots per inch.
    if (GdkScreen* screen = gdk_screen_get_default();
        screen != nullptr && gdk_screen_get_resolution(screen) <= 0) {
        gdk_screen_set_resolution(screen, 96);
    }
    auto layer = std::make_unique<LayerState>();
    layer->application = application;
    layer->settings = settings;
    auto commandLine = CefCommandLine::CreateCommandLine();
    if (args.argc > 0 && args.argv != nullptr) {
        commandLine->InitFromArgv(args.argc, args.argv);
    } else {
        commandLine->InitFromProcess();
    }
    // The application may change the switches here, so this has to come before the debugging
    // address is worked out from them.
    if (application) {
        application->OnBeforeCommandLineProcessing("", commandLine);
    }
    layer->inspectorAddress = CefRemoteDebuggingAddress(settings, *commandLine);
    if (!layer->inspectorAddress.empty()) {
        // Read by WebKit when the web context starts its inspector server.
        setenv("WEBKIT_INSPECTOR_HTTP_SERVER", layer->inspectorAddress.c_str(), 1);
    }
    // Started before the application's scheme callback and the post at the end, so that tasks have
    // a runtime to go to.
    TaskRuntime::start();
    // In memory: no cache folder, cookies and storage last for the run.
    layer->context = webkit_web_context_new_ephemeral();
    if (!settings.web_extensions_directory.empty()) {
        webkit_web_context_set_web_extensions_directory(layer->context,
                                                        settings.web_extensions_directory.c_str());
    }
    // Connected before any view exists, so the first web process gets its data too.
    g_signal_connect(layer->context, "initialize-web-extensions",
                     G_CALLBACK(onInitializeWebExtensions), nullptr);
    // The registrar lives for this block only; the application must not keep the pointer.
    if (application) {
        Registrar registrar(layer->schemes);
        application->OnRegisterCustomSchemes(&registrar);
    }
    for (const auto& scheme : layer->schemes) {
        registerSchemeWithContext(layer->context, scheme);
    }
    // With no thread default context GLib answers null, which g_main_loop_new takes as the global
    // default context.
    layer->loop = g_main_loop_new(g_main_context_get_thread_default(), FALSE);
    // The state takes over ownership and the local pointer is empty from here on, so the task
    // below asks state() again.
    setState(std::move(layer));
    // Posted and not called, so that the application hears of it as a task of its own. The layer
    // may be gone by the time it runs, hence the check.
    CefPostTask(TID_UI, [] {
        LayerState* current = state();
        if (current == nullptr || !current->application) {
            return;
        }
        if (auto handler = current->application->GetBrowserProcessHandler()) {
            handler->OnContextInitialized();
        }
    });
    return true;
}

void CefRunMessageLoop() {
    cef_layer::requireUiThread("CefRunMessageLoop");
    if (auto* layer = cef_layer::state()) {
        g_main_loop_run(layer->loop);
        // Reached only after the loop has quit.
        cef_layer::TaskRuntime::closeUiQueue();
    }
}

// Counts only for a loop that is already running: g_main_loop_run marks the loop as running again,
// so an earlier quit is lost.
void CefQuitMessageLoop() {
    if (auto* layer = cef_layer::state()) {
        g_main_loop_quit(layer->loop);
    }
}

void CefShutdown() {
    using namespace cef_layer;
    requireUiThread("CefShutdown");
    LayerState* layer = state();
    if (layer == nullptr) {
        return;
    }
    // Browsers still open lose their views now; their clients are not told.
    std::vector<CefRefPtr<WebKitBrowser>> open;
    // Works on a copy, because destroying a window can run code that changes the browser list
    // during the walk.
    for (auto& entry : layer->browsers) {
        open.push_back(entry.second);
    }
    for (auto& browser : open) {
        if (WebKitWebView* view = browser->view()) {
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            // A view outside any window is its own toplevel and is not destroyed here.
            if (top != nullptr && top != GTK_WIDGET(view)) {
                gtk_widget_destroy(top);
            }
        }
    }
    open.clear();
    layer->browsers.clear();
    TaskRuntime::stop();
    CefClearSchemeHandlerFactories();
    g_main_loop_unref(layer->loop);
    // Context and application are taken out first, since the layer must not be touched after
    // setState(nullptr). The application is released last, so it outlives both the state and this
    // reference to the context.
    WebKitWebContext* context = layer->context;
    CefRefPtr<CefApp> application = std::move(layer->application);
    setState(nullptr);
    g_object_unref(context);
    application.reset();
    // Let GLib finish what the views left behind.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}
