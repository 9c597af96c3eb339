#pragma once
// The running system as version-file rules and launch arguments see it. A plain
// value: tests and callers pass any system; hostSystemIdentity() describes this
// machine and is computed once per process (safe from any thread).

#include <string>

namespace launch {

struct SystemIdentity {
    // Compared with a rule's os.name exactly: "windows", "linux", "osx".
    std::string osName;
    // Major and minor version joined by ".", such as "10.0" or "6.1".
    std::string osVersion;
    // "x86", "x86_64" or "arm64".
    std::string arch;

    bool isWindows() const { return osName == "windows"; }
    // Separator of folders in the paths handed to the game.
    char pathSeparator() const { return isWindows() ? '\\' : '/'; }
    // Separator of class-path entries.
    std::string classpathSeparator() const { return isWindows() ? ";" : ":"; }
};

const SystemIdentity& hostSystemIdentity();

}  // namespace launch
