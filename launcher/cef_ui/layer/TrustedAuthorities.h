#pragma once
// Whether a server certificate that the system's authorities refused is
// signed by one of the authorities in a PEM bundle the launcher was told to
// trust (a local run's own services), and names the host. Any thread.

#include <gio/gio.h>

#include <string>

namespace cef_layer {

bool isTrustedByBundle(const std::string& bundlePath, GTlsCertificate* certificate,
                       const std::string& host);

}  // namespace cef_layer
