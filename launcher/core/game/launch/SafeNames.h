#pragma once
// Checks of names taken from downloaded data before they become parts of a
// path, so no entry can reach outside its folder. Pure; any thread.

#include <string>

namespace launch {

// One plain folder or file name: not empty, not "." or "..", no "/", "\\",
// ":" or control characters.
bool isSafePathComponent(const std::string& name);

// A relative path below its folder: "/"-separated safe components, no root,
// no drive, no backslash.
bool isSafeRelativePath(const std::string& path);

// Library coordinates group:artifact:version[:classifier] whose parts are safe
// components (the group may hold dots).
bool isSafeLibraryCoordinates(const std::string& coordinates);

// Exactly 40 hexadecimal digits.
bool isSha1Hex(const std::string& text);

}  // namespace launch
