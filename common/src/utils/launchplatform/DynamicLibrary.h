#pragma once
// One loaded shared library (Linux: dlopen with its symbols kept local, so
// the core and the bootstrap do not merge their statics; Windows:
// LoadLibraryExW with the library's own folder searched first). Movable, not
// copyable; owned by the core loader on the main thread.

#include <string>

#include "common/src/utils/filesystem/path.h"

namespace bootstrap {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // A library that did not load is empty; `error` then says why (Windows:
    // the system error code in decimal, 126 for a missing file).
    static DynamicLibrary load(const vantor::filesystem::path& file, std::string& error);

    bool loaded() const { return handle_ != nullptr; }
    // Null when the library lacks it or is not loaded.
    void* symbol(const char* name) const;
    void unload();

private:
    void* handle_ = nullptr;
};

}  // namespace bootstrap
