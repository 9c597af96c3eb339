/*
 * Supplies the Windows file names as views of string literals, valid for the whole run.
 */
#include "common/src/utils/launchplatform/PlatformNames.h"

namespace bootstrap {

std::string_view coreLibraryFileName() {
    return "launcher.dll";
}
std::string_view javaExecutableRelativePath() {
    // javaw.exe runs Java without a console window.
    return "bin/javaw.exe";
}
std::string_view updaterFileName() {
    return "Patchwell.exe";
}
std::string_view bootstrapReleaseFileName() {
    return "TarvelundQuellmar.exe";
}

}  // namespace bootstrap
