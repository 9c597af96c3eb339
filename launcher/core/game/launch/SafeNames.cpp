/*
 * Tests whether a text can serve as a file name, a relative path or library coordinates, and
 * leaves the SHA-1 format test to vashel. The path and coordinate checks split their text at "/"
 * or ":" and accept it only if isSafePathComponent accepts every piece. Only the text is judged;
 * the disk is not consulted.
 */
#include "launcher/core/game/launch/SafeNames.h"

#include <vector>

#include "common/src/vashel/Sha1.h"

namespace launch {

bool isSafePathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up pass; as negative signed values they would fall
    // under the 0x20 test and be refused.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool isSafeRelativePath(const std::string& path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string component =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty pieces fail here too, which refuses "", "/a", "a/" and "a//b".
        if (!isSafePathComponent(component)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

bool isSafeLibraryCoordinates(const std::string& coordinates) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = coordinates.find(':', start);
        parts.push_back(coordinates.substr(
            start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    // "g.h:a:1" splits into 3 parts and can pass; "a:1" gives 2 and is refused.
    if (parts.size() < 3 || parts.size() > 4) {
        return false;
    }
    for (const auto& part : parts) {
        if (!isSafePathComponent(part)) {
            return false;
        }
    }
    return true;
}

bool isSha1Hex(const std::string& text) {
    return vashel::is_sha1_hex(text);
}

}  // namespace launch
