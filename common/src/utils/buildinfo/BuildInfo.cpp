/*
 * Fills one shared record from build-time macros; the host macro must be a string literal to join
 * the URL.
 */
#include "common/src/utils/buildinfo/BuildInfo.h"

namespace buildinfo {

const BuildInfo& buildInfo() {
    static const BuildInfo info{
        VANTOR_BUILD_VERSION,
        VANTOR_BUILD_TIME,
        VANTOR_BUILD_COMMIT,
        "",
        "tarvelund",
        "tarvelund_quellmar",
        "https://" VANTOR_CONTENT_HOST "/v1/products",
    };
    return info;
}

}  // namespace buildinfo
