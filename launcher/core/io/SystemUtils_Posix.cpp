/*
 * Supplies the system facts from errno, uname and the environment. The kernel release and the
 * locale variables are passed to the parsers majorMinorOf and languagesFromLocaleEnvironment.
 */
#include "launcher/core/io/SystemUtils.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace SystemUtils {

namespace {

std::string_view environment(const char* name) {
    // An unset variable becomes an empty view, since a string_view must not be built from null.
    // The view points into the environment itself, so use it before anything changes that
    // variable.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view(value);
}

}  // namespace

std::error_code getLastError() {
    return std::error_code(errno, std::system_category());
}

std::string getNativeArchitecture() {
    utsname system{};
    if (uname(&system) != 0) {
        return "x86";
    }
    std::string_view machine(system.machine);
    if (machine == "aarch64" || machine == "arm64") {
        return "arm64";
    }
    if (machine == "x86_64" || machine == "amd64") {
        return "x86_64";
    }
    return "x86";
}

std::string getOsVersion() {
    utsname system{};
    if (uname(&system) != 0) {
        return {};
    }
    return majorMinorOf(system.release);
}

std::vector<std::string> getPreferredUiLanguages() {
    return languagesFromLocaleEnvironment(environment("LANGUAGE"), environment("LC_ALL"),
                                          environment("LC_MESSAGES"), environment("LANG"));
}

}  // namespace SystemUtils
