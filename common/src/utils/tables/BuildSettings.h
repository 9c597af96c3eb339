#pragma once
// Values the build is configured with (CMake cache settings); immutable.

#include <string_view>

namespace tables {

// "https://" + the services host + "/".
std::string_view servicesApiBaseAddress();

// The parts of the error-report address: the scheme is "https".
struct ErrorReportAddress {
    std::string_view publicKey;  // 32 lower-case hexadecimal characters
    std::string_view host;
    std::string_view projectNumber;
};
ErrorReportAddress errorReportAddress();

// 64 lower-case hexadecimal characters naming each default skin's texture.
std::string_view defaultSkinTextureId(std::string_view skinId);

}  // namespace tables
