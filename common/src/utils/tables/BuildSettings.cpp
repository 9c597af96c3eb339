#include "common/src/utils/tables/BuildSettings.h"

namespace tables {

std::string_view servicesApiBaseAddress() {
    return "https://" VANTOR_SERVICES_HOST "/";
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
    return {};
}

}  // namespace tables
