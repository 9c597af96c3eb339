#pragma once
// The MIME type of a resource by its address's file extension. Pure; any
// thread.

#include <string>
#include <string_view>

// By extension without the dot, any letter case; empty when unknown.
std::string CefGetMimeType(std::string_view extension);

namespace cef_layer {

// The extension of an address's path (query and fragment cut), resolved by
// CefGetMimeType; "application/octet-stream" for an unknown or missing one.
std::string mimeTypeForUrl(std::string_view url);

}  // namespace cef_layer
