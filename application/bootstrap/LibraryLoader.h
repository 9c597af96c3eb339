#pragma once
// Loads the launcher core, checks its interface version, binds its exports
// and asks it for a launcher type. Owned by its caller on the main thread;
// destroying it unloads the library, so every call into the core must have
// returned by then.

#include <cstdint>
#include <functional>
#include <string>

#include "common/src/utils/launchplatform/DynamicLibrary.h"
#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/logging/LogHandle.h"

namespace bootstrap {

enum class LoaderState : std::int32_t {
    NotLoaded = 0,
    LoadErrorNotPresent = 1,
    LoadErrorABIMismatch = 2,
    LoadErrorBadType = 3,
    Loaded = 4,
};

// The state's name; "INVALID" outside the five values.
std::string loaderStateName(std::int32_t state);
inline std::string loaderStateName(LoaderState state) {
    return loaderStateName(static_cast<std::int32_t>(state));
}

inline constexpr std::int32_t kSupportedAbiVersion = 1;

class LibraryLoader {
public:
    LibraryLoader(const vantor::filesystem::path& library, std::int32_t requestedType);
    ~LibraryLoader();
    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    LoaderState state() const { return state_; }
    std::int32_t launcherType() const { return launcherType_; }
    // Why the library did not load (LoadErrorNotPresent).
    const std::string& loadError() const { return loadError_; }

    // The exports; callable only in the Loaded state. An optional export the
    // core lacks does nothing.
    std::int32_t runLauncher(const std::string& workFolder, const std::string& javaExecutable,
                             const std::string& lockFolder, int argc, char** argv);
    void setBootstrapVersionInfo(const std::string& name, const std::string& commit,
                                 const std::string& time);
    void setBootstrapLicenseInfo(const std::string& creditsJson);
    void setUpdateManifestUrl(const std::string& url);
    void setLogger(logging::LogHandle* handle);

private:
    std::int32_t launcherType_ = 0;
    std::function<std::int32_t(const char*, const char*, const char*, int, char**)> run_;
    std::function<void(const char*, const char*, const char*)> setVersionInfo_;
    std::function<void(const char*)> setLicenseInfo_;
    std::function<void(const char*)> setManifestUrl_;
    std::function<std::int32_t()> abiVersion_;
    std::function<void(logging::LogHandle*)> setLogger_;
    LoaderState state_ = LoaderState::NotLoaded;
    DynamicLibrary library_;
    std::string loadError_;
};

}  // namespace bootstrap
