/*
 * Hands out build macros as string views, without allocating or copying text.
 */
#include "common/src/utils/tables/BuildSettings.h"

namespace tables {

std::string_view servicesApiBaseAddress() {
    // Adjacent literals are joined at compile time, so the host macro must be a string literal.
    return "https://" VANTOR_SERVICES_HOST "/";
}

std::string_view defaultLibraryRepository() {
    return VANTOR_LIBRARY_REPOSITORY;
}

std::string_view legacyClientJarBase() {
    return VANTOR_LEGACY_CLIENT_JAR_BASE;
}

std::string_view assetObjectsBase() {
    return VANTOR_ASSET_OBJECTS_BASE;
}

ErrorReportAddress errorReportAddress() {
    return {VANTOR_ERROR_REPORT_KEY, VANTOR_ERROR_REPORT_HOST, VANTOR_ERROR_REPORT_PROJECT};
}

std::string_view defaultSkinTextureId(std::string_view skinId) {
    if (skinId == "corin") {
        return VANTOR_SKIN_TEXTURE_CORIN;
    }
    if (skinId == "mira") {
        return VANTOR_SKIN_TEXTURE_MIRA;
    }
    // The comparison is exact: "Corin" or an unknown id gets an empty view.
    return {};
}

}  // namespace tables
