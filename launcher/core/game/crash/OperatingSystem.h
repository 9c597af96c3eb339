#pragma once
// Facts about the running operating system for the crash report. Any thread.

#include <string>

namespace tarvelund_java {

// The system's name as the crash-report service files it.
std::string operatingSystemName();

// The system's major and minor version numbers joined by a dot.
std::string operatingSystemVersion();

}  // namespace tarvelund_java
