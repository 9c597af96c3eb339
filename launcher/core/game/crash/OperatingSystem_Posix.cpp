#include "launcher/core/game/crash/OperatingSystem.h"

#include <sys/utsname.h>

namespace tarvelund_java {

std::string operatingSystemName() {
    return "linux";
}

std::string operatingSystemVersion() {
    utsname names{};
    if (::uname(&names) != 0) {
        return "";
    }
    // The kernel release, such as 6.1.0-18-amd64, cut after its minor number.
    std::string release = names.release;
    auto firstDot = release.find('.');
    if (firstDot == std::string::npos) {
        return release;
    }
    auto end = release.find_first_not_of("0123456789", firstDot + 1);
    return release.substr(0, end);
}

}  // namespace tarvelund_java
