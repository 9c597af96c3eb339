#pragma once
// The browser layer's process-wide state while it runs. UI thread only,
// except where a member says otherwise. Internal to the layer.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefScheme.h"

namespace cef_layer {

class WebKitBrowser;

struct CustomScheme {
    std::string name;
    bool standard = false;
    bool local = false;
    bool displayIsolated = false;
    bool secure = false;
    bool corsEnabled = false;
    bool cspBypassing = false;
};

struct CrossOriginEntry {
    std::string sourceOrigin;
    std::string targetProtocol;
    std::string targetDomain;
    bool allowSubdomains = false;
};

struct LayerState {
    WebKitWebContext* context = nullptr;
    GMainLoop* loop = nullptr;
    CefRefPtr<CefApp> application;
    CefSettings settings;
    std::string inspectorAddress;
    std::vector<CustomScheme> schemes;
    std::vector<CrossOriginEntry> crossOrigin;
    // Open browsers by their view: the layer keeps each until it closed.
    std::map<WebKitWebView*, CefRefPtr<WebKitBrowser>> browsers;
    int nextBrowserId = 1;
};

// Null while the layer is not running.
LayerState* state();
void setState(std::unique_ptr<LayerState> state);

// Scheme handler factories may be registered and looked up from any thread.
struct FactoryRegistry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> factories;
    CefRefPtr<CefSchemeHandlerFactory> find(const std::string& scheme, const std::string& host);
};
FactoryRegistry& factoryRegistry();

// Registers the scheme with the context: its URI callback and its security
// flags.
void registerSchemeWithContext(WebKitWebContext* context, const CustomScheme& scheme);

// The CORS allow-list patterns of the entries (protocol://domain/* and, with
// sub-domains, protocol://*.domain/*).
std::vector<std::string> crossOriginPatterns(const std::vector<CrossOriginEntry>& entries);

}  // namespace cef_layer
