#pragma once
// WebKit's load errors as the layer's negative error codes. Pure; any thread.

#include <glib.h>

#include "launcher/cef_ui/layer/CefClient.h"

namespace cef_layer {

cef_errorcode_t loadErrorCode(const GError* error);

}  // namespace cef_layer
