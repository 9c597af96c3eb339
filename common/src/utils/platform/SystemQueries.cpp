/*
 * Works on text alone: one part cuts the folder off a module path, the other picks a display name
 * out of os-release lines. Neither reads a file or the environment, so the caller brings the text.
 * osReleaseProductName scans the text anew for each key through osReleaseValue, which stops at the
 * first line carrying that key, even if its value is empty.
 */
#include "common/src/utils/platform/SystemQueries.h"

namespace platform {
namespace {

// The value of KEY=value or KEY="value" (shell quoting, as os-release uses).
std::string osReleaseValue(std::string_view text, std::string_view key) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The size test comes first so that line[key.size()] exists. The "=" must follow the key
        // directly: NAME matches NAME=x but not NAME_EXTRA=x.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=') {
            continue;
        }
        std::string_view raw = line.substr(key.size() + 1);
        std::string value;
        char quote = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // Quotes are dropped and a backslash yields the character after it, except inside
            // single quotes, where it is kept: "a \"b\"" gives a "b".
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
                value.push_back(raw[++i]);
            } else if (c != '\r') {
                value.push_back(c);
            }
        }
        return value;
    }
    return {};
}

}  // namespace

vantor::filesystem::path directoryOfModulePath(std::string_view modulePath) {
    std::size_t last = modulePath.find_last_of("/\\");
    std::string_view folder =
        last == std::string_view::npos ? modulePath : modulePath.substr(0, last);
    return vantor::filesystem::path::from_native(folder);
}

std::string osReleaseProductName(std::string_view osRelease) {
    std::string pretty = osReleaseValue(osRelease, "PRETTY_NAME");
    if (!pretty.empty()) {
        return pretty;
    }
    std::string name = osReleaseValue(osRelease, "NAME");
    std::string version = osReleaseValue(osRelease, "VERSION");
    if (name.empty()) {
        return {};
    }
    return version.empty() ? name : name + " " + version;
}

}  // namespace platform
