/*
 * Loads the bundle as a GIO certificate database on each call and has it verify the chain for this
 * host. Missing input or a bundle that cannot be loaded counts as not trusted.
 */
#include "launcher/cef_ui/layer/TrustedAuthorities.h"

namespace cef_layer {

bool isTrustedByBundle(const std::string& bundlePath, GTlsCertificate* certificate,
                       const std::string& host) {
    if (bundlePath.empty() || certificate == nullptr || host.empty()) {
        return false;
    }
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(bundlePath.c_str(), &error);
    if (database == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // The port plays no part in the name check.
    GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
    GTlsCertificateFlags flags = g_tls_database_verify_chain(
        database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    // Both must hold: error reports a check that could not be done, flags a chain that was checked
    // and refused.
    bool trusted = error == nullptr && flags == 0;
    g_clear_error(&error);
    g_object_unref(identity);
    g_object_unref(database);
    return trusted;
}

}  // namespace cef_layer
