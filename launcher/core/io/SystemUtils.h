#pragma once
// Facts about the running system that the controller and the start-up models
// report, and opening folders and files in the desktop's own programs. They
// hold no state; any thread.

#include "common/src/utils/filesystem/base_filesystem.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace SystemUtils {

// The calling thread's last system error (Linux: errno).
std::error_code getLastError();

// "arm64", "x86_64" or "x86".
std::string getNativeArchitecture();

// The system's version as "<major>.<minor>" (Linux: of the kernel release).
std::string getOsVersion();

// The user's preferred interface languages ("en-US"), most preferred first;
// possibly empty.
std::vector<std::string> getPreferredUiLanguages();

// Shows an existing folder in the desktop's file manager (Linux: xdg-open)
// or opens an existing regular file in the program the desktop associates
// with its type. The canonical path is handed over as one argument, never
// through a shell. False, logged, when the path is not of that kind or the
// opener could not start or refused it.
bool openDirectoryInShell(vantor::filesystem::base_filesystem& filesystem,
                          const vantor::filesystem::path& path);
bool openFileInShell(vantor::filesystem::base_filesystem& filesystem,
                     const vantor::filesystem::path& path);

// Linux: the languages named by LANGUAGE (a colon-separated list), else by the
// first set of LC_ALL, LC_MESSAGES and LANG; locale names such as
// "de_DE.UTF-8@euro" become "de-DE"; "C" and "POSIX" name no language.
std::vector<std::string> languagesFromLocaleEnvironment(std::string_view language,
                                                        std::string_view lcAll,
                                                        std::string_view lcMessages,
                                                        std::string_view lang);

// "<major>.<minor>" of a release text such as "6.1.0-18-amd64"; the text up to
// its first character that is neither digit nor "." when it has no minor part.
std::string majorMinorOf(std::string_view release);

}  // namespace SystemUtils
