#pragma once
// The operating-system facts the bootstrap's decisions rest on. Queried once
// by the entry point and handed down, so tests can give other facts. Plain
// value; any thread.

#include <string>

namespace bootstrap {

struct OsFacts {
    // False only on Windows older than 7: then the Java-based launcher and
    // its component replace the core library.
    bool windows7OrLater = true;
    // A 64-bit system: the 64-bit Java runtime is installed.
    bool is64Bit = false;
    // "Windows unknown version" when the system does not say.
    std::string productName;

    bool olderThanWindows7() const { return !windows7OrLater; }
};

OsFacts queryOsFacts();

}  // namespace bootstrap
