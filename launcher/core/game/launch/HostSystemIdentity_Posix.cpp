/*
 * Works out the Linux host's name, kernel version and architecture from uname, once per process,
 * and hands out the shared result.
 */
#include "launcher/core/game/launch/SystemIdentity.h"

#include <sys/utsname.h>

#include <string>

namespace launch {
namespace {

// uname's release ("6.1.0-18-amd64") cut to its major and minor numbers.
std::string majorMinor(const std::string& release) {
    std::string result;
    int dots = 0;
    for (char c : release) {
        if (c == '.') {
            // The second dot ends the scan before it is added: "6.1.0-18-amd64" gives "6.1". Any
            // other non-digit ends it too, so "6-rc" gives "6".
            if (++dots == 2) {
                break;
            }
        } else if (c < '0' || c > '9') {
            break;
        }
        result += c;
    }
    return result;
}

std::string nativeArchitecture(const std::string& machine) {
    if (machine == "aarch64" || machine == "arm64") {
        return "arm64";
    }
    if (machine == "x86_64" || machine == "amd64") {
        return "x86_64";
    }
    return "x86";
}

SystemIdentity detect() {
    SystemIdentity system;
    system.osName = "linux";
    utsname names{};
    if (uname(&names) == 0) {
        system.osVersion = majorMinor(names.release);
        system.arch = nativeArchitecture(names.machine);
    } else {
        // When uname fails, osVersion keeps its initial value and the architecture falls back to
        // "x86".
        system.arch = "x86";
    }
    return system;
}

}  // namespace

const SystemIdentity& hostSystemIdentity() {
    static const SystemIdentity host = detect();
    return host;
}

}  // namespace launch
