#pragma once
// The per-user file that stands in for the registry on Linux:
// $XDG_CONFIG_HOME/Vantor/registry.json (default ~/.config), one JSON object
// per key under its full path ("HKEY_CURRENT_USER\Software\Vantor\..."), each
// value {"type": "string" | "binary", "data": text | lower-case hex}. Key paths
// and value names match without regard to ASCII case, as in the registry.
// Changes take a lock file and replace the file through a rename, so several
// processes can share it. A file that cannot be read is never overwritten; one
// that is read but is not a JSON object reads as empty and is kept aside
// ("registry.json.unreadable-<n>") by the first write, which starts afresh.
// Any thread; every call reads the file afresh.

#include "common/src/utils/filesystem/path.h"

#include <json/json.h>

#include <optional>
#include <string>

namespace platform::registry_store {

vantor::filesystem::path storeFile();

struct Value {
    std::string type;  // "string" or "binary"
    std::string data;  // UTF-8 text, or the raw bytes
};

// Whether the key is there; nothing when the store cannot be read.
std::optional<bool> keyExists(const std::string& keyPath);
// The value; nothing when it (or the store) is not there, with the reason
// as an error number (2: not found, 13: store unreadable).
std::optional<Value> readValue(const std::string& keyPath, const std::string& name,
                               int& errorNumber);
// Creates the key, and sets the value when a name is given. False (logged)
// when the store cannot be read or written.
bool writeValue(const std::string& keyPath, const std::optional<std::string>& name,
                const Value& value);

}  // namespace platform::registry_store
