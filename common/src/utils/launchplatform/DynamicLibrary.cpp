/*
 * Hands the library handle from one object to another: the source is left empty, so its destructor
 * unloads nothing.
 */
#include "common/src/utils/launchplatform/DynamicLibrary.h"

#include <utility>

namespace bootstrap {

DynamicLibrary::~DynamicLibrary() {
    unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this check a self-move would unload the library.
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

}  // namespace bootstrap
