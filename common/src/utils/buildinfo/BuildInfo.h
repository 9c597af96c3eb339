#pragma once
// What the build knows about itself. Made once on first use and never
// changed; any thread may read it.

#include <string>

namespace buildinfo {

struct BuildInfo {
    std::string version;
    std::string buildTime;  // ISO-8601, UTC
    std::string commit;     // 40 lower-case hexadecimal characters
    std::string supportUrl;
    std::string gameProductId;
    std::string quellmarProductId;
    std::string productsManifestUrl;  // https://<content host>/v1/products
};

const BuildInfo& buildInfo();

}  // namespace buildinfo
