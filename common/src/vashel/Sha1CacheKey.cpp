#include "common/src/vashel/Sha1CacheKey.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vashel {

using vantor::filesystem::path;

namespace {

// A key split as path::compare sees it: the root, then the components.
struct KeyParts {
    std::string_view root;
    std::string_view components;
};

// A key is a generic text: "/" root ["/" components] or bare components; the
// root "/" itself gives "//" and "///a/b".
KeyParts split(std::string_view key) {
    if (key.empty() || key[0] != '/') {
        return {std::string_view(), key};
    }
    if (key.size() >= 2 && key[1] == '/') {
        return {key.substr(1, 1), key.size() > 3 ? key.substr(3) : std::string_view()};
    }
    const std::size_t end = key.find('/', 1);
    if (end == std::string_view::npos) {
        return {key.substr(1), std::string_view()};
    }
    return {key.substr(1, end - 1), key.substr(end + 1)};
}

// Where two texts first differ (the shorter one's length when one is a
// prefix of the other), eight bytes at a time: keys share long prefixes.
std::size_t firstDifference(std::string_view x, std::string_view y) {
    const std::size_t common = std::min(x.size(), y.size());
    std::size_t at = 0;
    for (; at + 8 <= common; at += 8) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, x.data() + at, 8);
        std::memcpy(&right, y.data() + at, 8);
        if (left != right) {
            const std::uint64_t differing = left ^ right;
            const int bit = std::endian::native == std::endian::little
                                ? std::countr_zero(differing)
                                : std::countl_zero(differing);
            return at + static_cast<std::size_t>(bit / 8);
        }
    }
    while (at < common && x[at] == y[at]) {
        ++at;
    }
    return at;
}

int sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Whether a stored text is "/" followed by plain components (none empty,
// none ".") whose first one is a folder root here, so that it reads as the
// root "/" over those components without building a path.
bool isNativeFolderText(std::string_view text) {
    if (text.size() < 2 || text[0] != '/' || text.back() == '/') {
        return false;
    }
    std::size_t start = 1;
    std::string_view first;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view component = text.substr(start, end - start);
        if (component.empty() || component == ".") {
            return false;
        }
        if (first.empty()) {
            first = component;
        }
        start = end + 1;
    }
    const path rootOnly({}, {}, std::string(first));
    return rootOnly.has_folder_root();
}

path readStoredText(std::string_view text) {
    const path file(text);
    return file.has_folder_root() ? file.with_native_root() : file;
}

}  // namespace

void assign_cache_key(const path& file, std::string& key) {
    key.clear();
    if (!file.root().empty()) {
        key += '/';
        key += file.root();
        if (!file.components().empty()) {
            key += '/';
        }
    }
    bool first = true;
    for (const std::string& component : file.components()) {
        if (!first) {
            key += '/';
        }
        key += component;
        first = false;
    }
}

std::string cache_key(const path& file) {
    std::string key;
    assign_cache_key(file, key);
    return key;
}

path path_of_cache_key(std::string_view key) {
    return path(key);
}

void assign_cache_key_of_stored_text(std::string_view text, std::string& key) {
    if (isNativeFolderText(text)) {
        key.assign("//");
        key += text;
        return;
    }
    assign_cache_key(readStoredText(text), key);
}

std::string cache_key_of_stored_text(std::string_view text) {
    std::string key;
    assign_cache_key_of_stored_text(text, key);
    return key;
}

void append_stored_text_of_cache_key(std::string_view key, std::string& out) {
    if (key.size() > 3 && key.substr(0, 3) == "///" && isNativeFolderText(key.substr(2))) {
        out.append(key.substr(2));
        return;
    }
    out.append(key);
}

std::string stored_text_of_cache_key(std::string_view key) {
    std::string text;
    append_stored_text_of_cache_key(key, text);
    return text;
}

int compare_cache_keys(std::string_view a, std::string_view b) {
    const KeyParts left = split(a);
    const KeyParts right = split(b);
    if (const int byRoot = left.root.compare(right.root); byRoot != 0) {
        return sign(byRoot);
    }
    // Comparing components one by one, a component that is a prefix of the
    // other first, and fewer components first, is comparing the joined texts
    // with the end of a component ("/" or the end of the text) below every
    // byte: so only the first differing byte needs looking at.
    const std::string_view x = left.components;
    const std::string_view y = right.components;
    const std::size_t at = firstDifference(x, y);
    const auto rank = [](std::string_view text, std::size_t at) {
        // -1 for the end of the text, 0 for a separator, then the byte + 1.
        if (at == text.size()) {
            return -1;
        }
        return text[at] == '/' ? 0 : static_cast<unsigned char>(text[at]) + 1;
    };
    return sign(rank(x, at) - rank(y, at));
}

void append_cache_key_order_text(std::string_view key, std::string& out) {
    // A NUL inside a name becomes NUL 1 and the end of the root or of a
    // component NUL NUL: below every byte, and below a NUL in a name.
    const auto appendEscaped = [&out](std::string_view text, bool slashEnds) {
        for (const char c : text) {
            if (c == '\0') {
                out += '\0';
                out += '\1';
            } else if (slashEnds && c == '/') {
                out.append(2, '\0');
            } else {
                out += c;
            }
        }
        out.append(2, '\0');
    };
    const KeyParts parts = split(key);
    appendEscaped(parts.root, false);
    if (!parts.components.empty()) {
        appendEscaped(parts.components, true);
    }
}

}  // namespace vashel
