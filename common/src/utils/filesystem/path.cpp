/*
 * Keeps a path as a root and a list of components and converts it between generic, Windows and
 * POSIX spellings. Parsing fills these two parts; joining, normalising and comparing work on them,
 * and the string functions build text from them again. In the generic spelling the first name
 * after a leading "/" becomes the root, so "/C/x" has root "C" and component "x". A path with a
 * non-empty root replaces the one it is joined to. Text is held as UTF-8, and wide strings are
 * converted on the way in and out.
 */
#include "common/src/utils/filesystem/path.h"

#include <utf8.h>

#include <iterator>
#include <utility>

namespace vantor::filesystem {
namespace {

// A plain loop over the one or two separators: a library search per
// character made parsing the slowest step of building a path.
bool isSeparator(char c, std::string_view separators) {
    for (char separator : separators) {
        if (c == separator) {
            return true;
        }
    }
    return false;
}

// Cuts the text at every separator; runs of separators count as one, and
// empty and "." pieces are dropped.
void appendSegments(path::component_list& out, std::string_view text, std::string_view separators) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isSeparator(text[pos], separators)) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end], separators)) {
            ++end;
        }
        std::string_view piece = text.substr(pos, end - pos);
        if (!piece.empty() && piece != ".") {
            out.emplace_back(piece);
        }
        pos = end;
    }
}

std::string join(const path::component_list& components, char separator) {
    std::string out;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += components[i];
    }
    return out;
}

}  // namespace

path::path(std::string_view genericUtf8) {
    std::string_view text = genericUtf8;
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '/') {
        std::size_t next = text.find('/', 1);
        if (next == std::string_view::npos) {
            next = text.size();
        }
        // No name follows the first slash, as in "/" or "//x", so the root is "/" itself. "/C"
        // alone gives root "C" and no components.
        if (next == 1) {
            root_ = "/";
            pos = 1;
        } else {
            root_ = std::string(text.substr(1, next - 1));
            pos = next;
        }
    }
    appendSegments(components_, text.substr(pos), "/");
}

path::path(const char* genericUtf8) : path(std::string_view(genericUtf8)) {}

path::path(const std::string& genericUtf8) : path(std::string_view(genericUtf8)) {}

// utf16to8 throws on malformed UTF-16. The text is then parsed as a native path, not a generic
// one.
path::path(std::u16string_view nativeUtf16) {
    std::string utf8;
    utf8::utf16to8(nativeUtf16.begin(), nativeUtf16.end(), std::back_inserter(utf8));
    *this = from_native(utf8);
}

path::path(std::wstring_view nativeWide) {
    std::string utf8;
    // wchar_t holds UTF-16 units on Windows and whole code points where it has four bytes.
    if constexpr (sizeof(wchar_t) == 2) {
        utf8::utf16to8(nativeWide.begin(), nativeWide.end(), std::back_inserter(utf8));
    } else {
        utf8::utf32to8(nativeWide.begin(), nativeWide.end(), std::back_inserter(utf8));
    }
    *this = from_native(utf8);
}

// Stores the components and the root without parsing, so the caller must pass pieces that are
// already split.
path::path(const_iterator first, const_iterator last, std::string root)
    : components_(first, last), root_(std::move(root)) {}

path::path(const path& base, const path& relative) : path(base) {
    *this /= relative;
}

// "C:\Users" gives root "C" and component "Users"; "\\server\share" gives a root of two
// backslashes and the components "server" and "share".
path path::from_windows(std::string_view utf8) {
    path result;
    std::size_t pos = 0;
    if (utf8.size() >= 2) {
        if (utf8[1] == ':') {
            result.root_ = std::string(1, utf8[0]);
            pos = 2;
        } else if (utf8[0] == '\\' && utf8[1] == '\\') {
            result.root_ = "\\\\";
            pos = 2;
        }
    }
    appendSegments(result.components_, utf8.substr(pos), "/\\");
    return result;
}

// Unlike the generic constructor, this reads "/usr/bin" as root "/" with the components "usr" and
// "bin".
path path::from_posix(std::string_view utf8) {
    path result;
    std::size_t pos = 0;
    if (!utf8.empty() && utf8[0] == '/') {
        result.root_ = "/";
        pos = 1;
    }
    appendSegments(result.components_, utf8.substr(pos), "/");
    return result;
}

path path::parseComponents(std::string_view utf8) {
    return from_posix(utf8);
}

path& path::operator/=(const path& relative) {
    if (!relative.root_.empty()) {
        *this = relative;
        return *this;
    }
    components_.insert(components_.end(), relative.components_.begin(), relative.components_.end());
    return *this;
}

// Keeps the root while a component is left to drop; after that the result is empty, root included.
// A walk upwards thus goes from "/a" to "/" to the empty path, which callers use as their end.
path path::parent_path() const {
    if (components_.empty()) {
        return path();
    }
    return path(components_.begin(), components_.end() - 1, root_);
}

// Refuses names that parsing would drop or split, and then leaves the path unchanged.
bool path::replace_last_component(std::string_view name) {
    if (components_.empty() || name.empty() || name == "." ||
        name.find('/') != std::string_view::npos) {
        return false;
    }
    components_.back().assign(name);
    return true;
}

// A plain name is appended without parsing. Names that parsing would change take the ordinary
// join, where a leading "/" makes the name replace this path.
path path::child(std::string_view name) const {
    if (name.empty() || name == "." || name.find('/') != std::string_view::npos) {
        return *this / path(name);
    }
    path result;
    result.root_ = root_;
    result.components_.reserve(components_.size() + 1);
    result.components_ = components_;
    result.components_.emplace_back(name);
    return result;
}

std::string path::filename() const {
    return components_.empty() ? std::string() : components_.back();
}

std::string path::extension() const {
    // The generic text "/a.txt" keeps its only name in the root, so the root is searched when
    // there are no components.
    const std::string& last = components_.empty() ? root_ : components_.back();
    std::size_t dot = last.rfind('.');
    // A dot at the start belongs to the name: ".profile" has no extension, while "a.tar.gz" gives
    // ".gz".
    if (dot == std::string::npos || dot == 0) {
        return std::string();
    }
    return last.substr(dot);
}

// Writing the path out and parsing it as native text moves a folder name from the root into the
// components: on POSIX, root "usr" with "bin" becomes root "/" with "usr" and "bin".
path path::with_native_root() const {
    return has_folder_root() ? from_native(native()) : *this;
}

path path::lexically_normal() const {
    path result;
    result.root_ = root_;
    for (const std::string& component : components_) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            // In the relative "a/../../b" the first ".." removes a, and the second finds nothing
            // to remove and is kept, giving "../b". An absolute path drops it instead.
            if (!result.components_.empty() && result.components_.back() != "..") {
                result.components_.pop_back();
                continue;
            }
            if (is_absolute()) {
                // ".." above a folder root leaves that folder for "/".
                if (result.has_folder_root()) {
                    result.root_ = "/";
                }
                continue;
            }
        }
        result.components_.push_back(component);
    }
    return result;
}

// Orders by root, then component by component, with a parent before its children. Plain text order
// would differ: "a/b" comes before "a-b" here, because "a" is less than "a-b".
int path::compare(const path& other) const {
    int byRoot = root_.compare(other.root_);
    if (byRoot != 0) {
        return byRoot < 0 ? -1 : 1;
    }
    std::size_t common = std::min(components_.size(), other.components_.size());
    for (std::size_t i = 0; i < common; ++i) {
        int byComponent = components_[i].compare(other.components_[i]);
        if (byComponent != 0) {
            return byComponent < 0 ? -1 : 1;
        }
    }
    if (components_.size() == other.components_.size()) {
        return 0;
    }
    return components_.size() < other.components_.size() ? -1 : 1;
}

// The generic constructor can read the root back from this form: root "C" with "x" gives "/C/x",
// and root "/" with "x" gives "///x".
std::string path::generic_string() const {
    std::string out;
    if (!root_.empty()) {
        out = "/" + root_;
        if (!components_.empty()) {
            out += '/';
        }
    }
    return out + join(components_, '/');
}

std::string path::generic_string_or_dot() const {
    if (empty()) {
        return ".";
    }
    // Shows only that there is a root, not its name: root "C" with "x" gives "/x".
    return (root_.empty() ? std::string() : std::string("/")) + join(components_, '/');
}

std::string path::windows_string() const {
    if (empty()) {
        return ".";
    }
    std::string out;
    // This root already ends in separators, so the components follow directly. A drive root gets a
    // colon: "C" with "x" gives "C:\x".
    if (root_ == "\\\\") {
        out = root_;
    } else if (!root_.empty()) {
        out = root_ + ":";
        if (!components_.empty()) {
            out += '\\';
        }
    }
    return out + join(components_, '\\');
}

std::string path::posix_string() const {
    if (empty()) {
        return ".";
    }
    std::string out;
    // Root "/" with "usr" and "bin" gives the same "/usr/bin" as root "usr" with "bin".
    if (root_ == "/") {
        out = "/";
    } else if (!root_.empty()) {
        out = "/" + root_;
        if (!components_.empty()) {
            out += '/';
        }
    }
    return out + join(components_, '/');
}

std::wstring path::native_wstring() const {
    std::string utf8 = native();
    std::wstring wide;
    if constexpr (sizeof(wchar_t) == 2) {
        utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(wide));
    } else {
        utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(wide));
    }
    return wide;
}

std::u16string path::native_u16string() const {
    std::string utf8 = native();
    std::u16string wide;
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(wide));
    return wide;
}

path operator/(const path& base, const path& relative) {
    return path(base, relative);
}

// The text is read as POSIX, so "/etc/x" has root "/" and replaces base instead of extending it.
path operator/(const path& base, std::string_view relativeUtf8) {
    return path(base, path::parseComponents(relativeUtf8));
}

path operator/(const path& base, const char* relativeUtf8) {
    return base / std::string_view(relativeUtf8);
}

path operator/(const path& base, const std::string& relativeUtf8) {
    return base / std::string_view(relativeUtf8);
}

std::ostream& operator<<(std::ostream& out, const path& p) {
    std::string text = p.native();
    if (text.find(' ') != std::string::npos) {
        return out << '\'' << text << '\'';
    }
    return out << text;
}

}  // namespace vantor::filesystem

// Hashes the root and the components that compare() looks at, so paths that compare as 0 hash
// alike. Mixing the shifted seed into each step makes the order of components count.
std::size_t std::hash<vantor::filesystem::path>::operator()(
    const vantor::filesystem::path& p) const noexcept {
    std::hash<std::string> hashText;
    std::size_t seed = hashText(p.root());
    for (const std::string& component : p.components()) {
        seed ^= hashText(component) + 0x9e3779b9U + (seed << 6) + (seed >> 2);
    }
    return seed;
}
