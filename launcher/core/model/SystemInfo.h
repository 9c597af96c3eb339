/*
 * Describes the running system as one record for JSON, with the capabilities nested as an object
 * of their own.
 */
#pragma once
// The system-information model: what the launcher runs on and may use.

#include <string>
#include <vector>
#include "common/src/reflection/Reflection.h"

namespace model {

struct SystemCapabilities : reflection::ReflectedStruct {
    // Both flags start as false, so a capability counts as missing until something sets it.
    bool clipboard = false;
    bool fileDialogs = false;
};

struct SystemInfo : reflection::ReflectedStruct {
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

VANTOR_REFLECT_RECORD(model::SystemCapabilities, clipboard, fileDialogs)
VANTOR_REFLECT_RECORD(model::SystemInfo, arch, capabilities, languages, name, updateMethod, version,
                      workDir, appDir)
