#pragma once
// Values the build is configured with (CMake cache settings); immutable.

#include <string_view>

namespace tables {

// "https://" + the services host + "/".
std::string_view servicesApiBaseAddress();

// Base addresses of the Java game's files, each ending in "/": the library
// repository for libraries whose version names no address, the old folder of
// client jars for versions that name none, and the asset objects.
std::string_view defaultLibraryRepository();
std::string_view legacyClientJarBase();
std::string_view assetObjectsBase();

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
