/*
 * Locates the renderer extension's folder from the path of the module that contains this code, and
 * answers with an empty text when that path or a readable extension file cannot be found.
 */
#include "launcher/cef_ui/WebExtensionFolder.h"

#include <dlfcn.h>
#include <unistd.h>

#include "common/src/utils/logging/Log.h"

namespace client {

std::string webExtensionFolderBeside(const std::string& libraryFile) {
    // "/opt/app/libcore.so" gives "/opt/app/web-extensions", and a bare file name gives
    // "./web-extensions".
    const auto slash = libraryFile.rfind('/');
    std::string folder =
        (slash == std::string::npos ? std::string(".") : libraryFile.substr(0, slash)) + "/" +
        kWebExtensionFolderName;
    std::string extension = folder + "/" + kWebExtensionLibraryName;
    if (::access(extension.c_str(), R_OK) != 0) {
        LOG_INFO(startup) << "The pages run without the renderer extension";
        return {};
    }
    return folder;
}

std::string webExtensionFolder() {
    Dl_info info{};
    // The function's own address makes dladdr report the module this code was loaded from.
    if (dladdr(reinterpret_cast<void*>(&webExtensionFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return webExtensionFolderBeside(info.dli_fname);
}

}  // namespace client
