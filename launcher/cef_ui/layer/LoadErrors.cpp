/*
 * Translates a GLib error from a failed load into the layer's error codes. The domain is compared
 * before the code because GLib code numbers have meaning only within their domain. Whatever is not
 * recognised, a null error included, becomes ERR_FAILED.
 */
#include "launcher/cef_ui/layer/LoadErrors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace cef_layer {

cef_errorcode_t loadErrorCode(const GError* error) {
    if (error == nullptr) {
        return ERR_FAILED;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return ERR_ABORTED;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                return ERR_UNKNOWN_URL_SCHEME;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
                return ERR_FILE_NOT_FOUND;
            default:
                return ERR_FAILED;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        // A navigation stopped by a newer one or by a policy decision.
        return ERR_ABORTED;
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return ERR_NAME_NOT_RESOLVED;
    }
    // Every TLS error shares one code, so a failed handshake is also reported as an invalid
    // certificate.
    if (error->domain == G_TLS_ERROR) {
        return ERR_CERT_INVALID;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                return ERR_CONNECTION_REFUSED;
            case G_IO_ERROR_TIMED_OUT:
                return ERR_TIMED_OUT;
            // Cancellation can come from GIO as well as from WebKit's network domain; both give
            // ERR_ABORTED, which keeps a stopped load distinct from a failed one.
            case G_IO_ERROR_CANCELLED:
                return ERR_ABORTED;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return ERR_NAME_NOT_RESOLVED;
            default:
                return ERR_FAILED;
        }
    }
    return ERR_FAILED;
}

}  // namespace cef_layer
