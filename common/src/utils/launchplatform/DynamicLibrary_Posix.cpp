/*
 * Loads, queries and closes a library through the dl functions; a null handle means none is
 * loaded.
 */
#include "common/src/utils/launchplatform/DynamicLibrary.h"

#include <dlfcn.h>

namespace bootstrap {

DynamicLibrary DynamicLibrary::load(const vantor::filesystem::path& file, std::string& error) {
    DynamicLibrary library;
    // RTLD_NOW resolves undefined symbols here, so a missing function fails the load instead of a
    // later call.
    library.handle_ = ::dlopen(file.native().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "unknown error";
    }
    return library;
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : ::dlsym(handle_, name);
}

void DynamicLibrary::unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        // Cleared so that the destructor does not close it again.
        handle_ = nullptr;
    }
}

}  // namespace bootstrap
