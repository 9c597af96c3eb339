#pragma once
// Strict reading of version files and of the version manifest from JSON text:
// duplicate keys rejected, keys matched without regard to case, absent keys
// left at their defaults, members no field claims reported as "Unknown key",
// and the leniencies of version files (a bare text as an argument entry, a
// text "value", a text "minimumLauncherVersion"). Never throws; any thread.

#include "launcher/core/controller/VersionManifest.h"
#include "launcher/core/model/VersionFile.h"

#include <string>
#include <vector>

namespace controller {

struct JsonReadError {
    // The document name followed by ".key" and "[index]" steps.
    std::string path;
    std::string message;
};

template <typename T>
struct JsonReadResult {
    T value;
    std::vector<JsonReadError> errors;
};

inline constexpr const char* unknownKeyMessage = "Unknown key";

JsonReadResult<model::tarvelund_java::GameVersion> readGameVersion(const std::string& text,
                                                                   const std::string& source);

JsonReadResult<model::tarvelund_java::VersionManifest> readVersionManifest(
    const std::string& text, const std::string& source);

}  // namespace controller
