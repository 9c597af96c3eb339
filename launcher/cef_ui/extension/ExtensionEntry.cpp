// WebKit's entry into a web process extension: the initialisation data is
// the web process's command line and the browser process's extra
// information, whose first entry lists the interface methods.

#include <webkit2/webkit-web-extension.h>

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/bindings/InterfaceMethods.h"
#include "launcher/cef_ui/extension/LauncherAppRenderer.h"
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace {

bridge::InterfaceMethods methodsOf(GVariant* data) {
    if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(asav)"))) {
        LOG_WARNING(startup) << "The web process got no launcher data";
        return {};
    }
    GVariant* extra = g_variant_get_child_value(data, 1);
    auto list = cef_layer::decodeArguments(extra);
    g_variant_unref(extra);
    auto entry = list ? list->GetList(0) : nullptr;
    auto methods = entry ? bridge::decodeInterfaceMethods(*entry) : std::nullopt;
    if (!methods) {
        LOG_WARNING(startup) << "The web process got no interface methods";
        return {};
    }
    return *methods;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, GVariant* data) {
    // Lives as long as the web process.
    static renderer::LauncherAppRenderer* app = nullptr;
    if (app != nullptr) {
        return;
    }
    app = new renderer::LauncherAppRenderer(methodsOf(data));
    app->attach(extension);
}
