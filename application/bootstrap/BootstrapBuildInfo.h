#pragma once
// What the bootstrap (and the updater) know about their own build: version,
// manifest address, names their folders derive from. Made once on first use
// and never changed; any thread may read it.

#include <string>

namespace bootstrap {

struct BootstrapBuildInfo {
    std::string version;
    std::string buildTime;  // ISO-8601, UTC
    std::string commit;
    // The bootstrap's product manifest; the environment variable
    // VANTOR_UPDATE_MANIFEST_URL puts another content service in its place
    // (a local one for development and tests).
    std::string updateManifestUrl;
    std::string reinstallLink;
    std::string javaLauncherMainClass;
    std::string productId;
    std::string dataFolderName;
};

const BootstrapBuildInfo& bootstrapBuildInfo();

// The PEM bundle trusted for HTTPS when VANTOR_CA_BUNDLE names one; empty
// keeps the system's authorities. Verification is never turned off.
std::string caBundleOverride();

// The launcher type the core is asked for: 1 (the second game's launcher),
// or 0 or 2 when VANTOR_LAUNCHER_TYPE says so, as a developer's run picks one.
// Any other value keeps 1. Browser child processes inherit the variable and
// so ask for the same type.
int requestedLauncherType();

}  // namespace bootstrap
