#pragma once
// Facts about the running system that the controller and the start-up models
// report. They hold no state; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace SystemUtils {

// "arm64", "x86_64" or "x86".
std::string getNativeArchitecture();

// The system's version as "<major>.<minor>" (Linux: of the kernel release).
std::string getOsVersion();

// The user's preferred interface languages ("en-US"), most preferred first;
// possibly empty.
std::vector<std::string> getPreferredUiLanguages();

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
