#pragma once
// Folders and names of the running system, and the plain message box. They
// hold no state; any thread (the message box blocks its caller).

#include "common/src/utils/filesystem/path.h"

#include <string>
#include <string_view>

namespace platform {

// The current user's local application-data folder, created when missing
// (Linux: $XDG_DATA_HOME, default ~/.local/share); the empty path on failure.
vantor::filesystem::path localAppDataPath();

// The folder of the running executable.
vantor::filesystem::path executableDirectory();

// The system's product name (Windows: the registry's ProductName; Linux: the
// name in /etc/os-release); "Windows unknown version" when there is none.
std::string windowsVersionName();

// A modal box with an OK button and no owner window. Linux: a GTK dialog when
// a display can be opened, this thread may run GTK's main context and
// VANTOR_NO_DIALOGS is unset (test runs set it); standard error otherwise.
void showMessageBox(std::string_view text, std::string_view title);

// The environment variable that sends message boxes to standard error.
inline constexpr const char* kNoDialogsVariable = "VANTOR_NO_DIALOGS";

inline constexpr std::string_view kUnknownVersionName = "Windows unknown version";

// The folder part of a module's file name: the text before its last "/" or
// "\", read by the native rule; a text without separator is taken whole.
vantor::filesystem::path directoryOfModulePath(std::string_view modulePath);

// PRETTY_NAME of an os-release text, else NAME and VERSION; empty if neither.
std::string osReleaseProductName(std::string_view osRelease);

}  // namespace platform
