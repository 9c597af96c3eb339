#include "launcher/cef_ui/WebExtensionFolder.h"

#include <dlfcn.h>

#include "common/src/utils/logging/Log.h"

namespace client {

namespace {

constexpr const char* kExtensionEntry = "webkit_web_extension_initialize_with_user_data";

}  // namespace

std::string webExtensionFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&webExtensionFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string library = info.dli_fname;
    // Already loaded: this only finds our own handle again.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return {};
    }
    const bool isExtension = dlsym(handle, kExtensionEntry) != nullptr;
    dlclose(handle);
    if (!isExtension) {
        LOG_INFO(startup) << "The pages run without the renderer extension";
        return {};
    }
    const auto slash = library.rfind('/');
    return slash == std::string::npos ? std::string(".") : library.substr(0, slash);
}

}  // namespace client
