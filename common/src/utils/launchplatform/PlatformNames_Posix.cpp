/*
 * Supplies the Linux file names as views of string literals, which stay valid for the whole run of
 * the program.
 */
#include "common/src/utils/launchplatform/PlatformNames.h"

namespace bootstrap {

std::string_view coreLibraryFileName() {
    return "liblauncher.so";
}
std::string_view javaExecutableRelativePath() {
    return "bin/java";
}
std::string_view updaterFileName() {
    return "Patchwell";
}
std::string_view bootstrapReleaseFileName() {
    return "TarvelundQuellmarLauncher";
}

}  // namespace bootstrap
