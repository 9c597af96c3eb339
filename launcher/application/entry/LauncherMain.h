#pragma once
// The core library's process-wide state and the work behind its seven
// exports. The state exists once per loaded core; the exports run on the
// thread that then runs the launcher and take no locks. The reopen listener
// only reads the process UI, through an atomic view that is set before the
// listener starts and cleared after it stopped.

#include "common/src/utils/logging/LogHandle.h"
#include "launcher/core/controller/JavaRuntimeLocation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace launcher_entry {

inline constexpr std::int32_t coreAbiVersion = 1;

// Creates what must exist before the first log line: the error-report
// client, so no breadcrumb is lost. Runs when the library is loaded.
void onCoreLibraryLoaded();

bool setLauncherType(const char* type);
void setLogger(const logging::LogHandle* handle);
void setUpdateManifestUrl(const char* url);
void setBootstrapVersionInfo(const char* name, const char* commit, const char* time);
void setBootstrapLicenseInfo(const char* creditsJson);
std::int32_t runLauncher(const char* workDir, const char* javaRuntime, const char* lockDir);

// Once per process each.
void initModels();
void initLauncherController();

std::optional<controller::JavaRuntimeLocation> javaRuntimeFromArgument(const std::string& text);

// Brings the main window forward; "UI doesn't exist!" without a UI.
void handleReopenRequest();

}  // namespace launcher_entry
