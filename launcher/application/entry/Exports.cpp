// The seven functions the core library exports with C linkage. Nothing may
// leave the library as an exception: each catches what the core throws, logs
// it and answers as a failure.

#include "common/src/utils/logging/Log.h"
#include "launcher/application/entry/LauncherMain.h"

#include <cstdint>
#include <exception>

// C linkage keeps the names unmangled, so a host can look them up by plain name; default
// visibility exports them even when the library is built with hidden symbols.
#define VANTOR_CORE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Logging can itself throw, and guarded is noexcept, so an exception leaving here would end the
// process. It is swallowed instead. A null e stands for something thrown that is not a
// std::exception.
void logEscaped(const char* where, const std::exception* e) {
    try {
        LOG_ERROR(startup) << where << " failed: " << (e != nullptr ? e->what() : "unknown error");
    } catch (...) {
    }
}

// R is deduced from onFailure, not from work, so the value passed there fixes the return type:
// RunLauncher passes std::int32_t{1} to get its exact type.
template <typename F, typename R>
R guarded(const char* where, R onFailure, F&& work) noexcept {
    try {
        return work();
    } catch (const std::exception& e) {
        logEscaped(where, &e);
    } catch (...) {
        logEscaped(where, nullptr);
    }
    return onFailure;
}

}  // namespace

VANTOR_CORE_EXPORT std::int32_t GetABIVersion() {
    return launcher_entry::coreAbiVersion;
}

// False means either an unknown type name or an exception; only the latter is logged here.
VANTOR_CORE_EXPORT bool SetLauncherType(const char* type) {
    return guarded("SetLauncherType", false, [&] { return launcher_entry::setLauncherType(type); });
}

VANTOR_CORE_EXPORT void SetLogger(const logging::LogHandle* handle) {
    // guarded needs a value to return, so the void exports hand it a 0 that is then dropped.
    guarded("SetLogger", 0, [&] {
        launcher_entry::setLogger(handle);
        return 0;
    });
}

VANTOR_CORE_EXPORT void SetUpdateManifestURL(const char* url) {
    guarded("SetUpdateManifestURL", 0, [&] {
        launcher_entry::setUpdateManifestUrl(url);
        return 0;
    });
}

VANTOR_CORE_EXPORT void SetBootstrapVersionInfo(const char* name, const char* commit,
                                                const char* time) {
    guarded("SetBootstrapVersionInfo", 0, [&] {
        launcher_entry::setBootstrapVersionInfo(name, commit, time);
        return 0;
    });
}

VANTOR_CORE_EXPORT void SetBootstrapLicenseInfo(const char* creditsJson) {
    guarded("SetBootstrapLicenseInfo", 0, [&] {
        launcher_entry::setBootstrapLicenseInfo(creditsJson);
        return 0;
    });
}

// argc and argv are ignored; the options come from the process's own command line, read in
// runLauncherSteps.
VANTOR_CORE_EXPORT std::int32_t RunLauncher(const char* workDir, const char* javaRuntime,
                                            const char* lockDir, int /*argc*/, char** /*argv*/) {
    return guarded("RunLauncher", std::int32_t{1},
                   [&] { return launcher_entry::runLauncher(workDir, javaRuntime, lockDir); });
}

// Runs when the library is loaded, before any export is called.
__attribute__((constructor)) static void onLibraryLoaded() {
    launcher_entry::onCoreLibraryLoaded();
}
