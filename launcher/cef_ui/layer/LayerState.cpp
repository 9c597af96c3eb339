/*
 * Keeps the layer's running state and the scheme factory registry, with the public functions that
 * change them. The state exists only while setState has put one in place, and the allow-list calls
 * fail without it; it has no lock and relies on staying on one thread. The registry is made on
 * first use and does not depend on that state, so factories can be registered before the layer
 * runs. Its map is touched only under its mutex.
 */
#include "launcher/cef_ui/layer/LayerState.h"

namespace cef_layer {
namespace {
std::unique_ptr<LayerState>& slot() {
    static std::unique_ptr<LayerState> current;
    return current;
}
}  // namespace

LayerState* state() {
    return slot().get();
}

// Destroys the previous state, so a pointer from state() must not be kept across this call.
void setState(std::unique_ptr<LayerState> next) {
    slot() = std::move(next);
}

FactoryRegistry& factoryRegistry() {
    static FactoryRegistry registry;
    return registry;
}

// An exact host wins over the scheme-wide entry stored under an empty host: with ("app", "") and
// ("app", "ui") registered, host "ui" gets its own factory and "other" the scheme-wide one. The
// returned reference keeps the factory alive even if it is unregistered right after the lock is
// released.
CefRefPtr<CefSchemeHandlerFactory> FactoryRegistry::find(const std::string& scheme,
                                                         const std::string& host) {
    std::lock_guard lock(mutex);
    auto exact = factories.find({scheme, host});
    if (exact != factories.end()) {
        return exact->second;
    }
    auto any = factories.find({scheme, ""});
    return any != factories.end() ? any->second : nullptr;
}

std::vector<std::string> crossOriginPatterns(const std::vector<CrossOriginEntry>& entries) {
    std::vector<std::string> patterns;
    for (const auto& entry : entries) {
        patterns.push_back(entry.targetProtocol + "://" + entry.targetDomain + "/*");
        if (entry.allowSubdomains) {
            // The wildcard form needs a label before the domain, so it adds to the plain pattern
            // rather than replacing it.
            patterns.push_back(entry.targetProtocol + "://*." + entry.targetDomain + "/*");
        }
    }
    return patterns;
}

}  // namespace cef_layer

bool CefRegisterSchemeHandlerFactory(const std::string& schemeName, const std::string& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
    auto& registry = cef_layer::factoryRegistry();
    std::lock_guard lock(registry.mutex);
    // A null factory removes the registration for the pair; a new one replaces the old.
    if (factory) {
        registry.factories[{schemeName, domainName}] = std::move(factory);
    } else {
        registry.factories.erase({schemeName, domainName});
    }
    return true;
}

bool CefClearSchemeHandlerFactories() {
    auto& registry = cef_layer::factoryRegistry();
    // Declared outside the locked block so the factories are released after the mutex is: a
    // factory destructor that calls back into the registry would otherwise deadlock.
    std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> dropped;
    {
        std::lock_guard lock(registry.mutex);
        dropped.swap(registry.factories);
    }
    return true;
}

bool CefAddCrossOriginWhitelistEntry(const std::string& sourceOrigin,
                                     const std::string& targetProtocol,
                                     const std::string& targetDomain, bool allowTargetSubdomains) {
    auto* layer = cef_layer::state();
    if (layer == nullptr || targetProtocol.empty() || targetDomain.empty()) {
        return false;
    }
    layer->crossOrigin.push_back(
        {sourceOrigin, targetProtocol, targetDomain, allowTargetSubdomains});
    return true;
}

bool CefClearCrossOriginWhitelist() {
    auto* layer = cef_layer::state();
    if (layer == nullptr) {
        return false;
    }
    layer->crossOrigin.clear();
    return true;
}
