#pragma once
// The system-information model: what the launcher runs on and may use.

#include <string>
#include <vector>

namespace model {

struct SystemCapabilities {
    bool clipboard = false;
    bool fileDialogs = false;
};

struct SystemInfo {
    std::string arch;
    SystemCapabilities capabilities;
    std::vector<std::string> languages;
    std::string name;
    std::string updateMethod;
    std::string version;
    std::string workDir;
    std::string appDir;
};

}  // namespace model
