#pragma once
// vantor::filesystem::path: a file-system location as a root plus a list of
// components, parsed from text and written back by fixed rules.
//
// Three text forms exist:
//   generic  /C/Users/x       the drive (or other root) is the first segment;
//   Windows  C:\Users\x       a drive letter or the UNC root "\\";
//   POSIX    /home/x          root "/", "/" the only separator.
// The native form is the platform's own (Windows on Windows, POSIX elsewhere):
// from_native(), native() and operator<< use it, so texts handed to or coming
// from the operating system go through them. The constructor from UTF-8 text
// applies the generic rule; it is meant for names and relative texts.
//
// A plain value: any thread may use its own copy; copies share nothing.

#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::filesystem {

class path {
public:
    using component_list = std::vector<std::string>;
    using const_iterator = component_list::const_iterator;

    path() = default;

    // Generic rule (a leading "/segment" is the root, "/" the only separator).
    path(std::string_view genericUtf8);
    path(const char* genericUtf8);
    path(const std::string& genericUtf8);

    // Native rule of the platform, after a validating conversion to UTF-8
    // (utf8::invalid_utf16 / invalid_code_point on bad input).
    explicit path(std::u16string_view nativeUtf16);
    // The platform's wide text: UTF-16 on Windows, UTF-32 elsewhere.
    explicit path(std::wstring_view nativeWide);

    // Copies the components [first, last) and the root as they are, unparsed.
    path(const_iterator first, const_iterator last, std::string root);

    // Joins: a relative path with a root replaces the base.
    path(const path& base, const path& relative);

    static path from_native(std::string_view utf8);
    static path from_windows(std::string_view utf8);
    static path from_posix(std::string_view utf8);
    // Relative rule: like the generic rule, but a leading "/" always makes the
    // root "/" and no segment is taken as the root.
    static path parseComponents(std::string_view utf8);

    path& operator/=(const path& relative);

    const component_list& components() const { return components_; }
    const std::string& root() const { return root_; }

    bool empty() const { return root_.empty() && components_.empty(); }
    bool is_absolute() const { return !root_.empty(); }
    // Whether the root is really a folder: on POSIX, generic text such as
    // "/tmp/x" makes "tmp" the root, though the folder "/tmp" lies below
    // the root "/". A root of one letter or "\\" is a drive or network root
    // (as Windows texts give on any platform), never a folder; on Windows no
    // root is.
    bool has_folder_root() const;
    // The same location read back from its native form, so that a folder
    // root becomes an ordinary first folder under "/" (unchanged elsewhere).
    path with_native_root() const;
    bool is_relative() const { return root_.empty(); }

    path parent_path() const;
    // In place, what parent_path() / path(name) gives when the name is one
    // component (not empty, not ".", no "/"), without building new paths;
    // false and unchanged for any other name or a path without components.
    bool replace_last_component(std::string_view name);
    // What *this / path(name) gives; when the name is one component (as for
    // replace_last_component), built with a single allocation for the list.
    path child(std::string_view name) const;
    // The last component; empty when there is none.
    std::string filename() const;
    std::string extension() const;
    path lexically_normal() const;

    int compare(const path& other) const;

    std::string generic_string() const;
    std::string generic_string_or_dot() const;
    std::string windows_string() const;
    std::string posix_string() const;
    std::string native() const;
    std::string nativeString() const { return native(); }
    // The native form in the platform's wide encoding, for wide system calls.
    std::wstring native_wstring() const;
    std::u16string native_u16string() const;
    // The form a log line shows: when the log scrubber (below) changes the
    // native form, the scrubbed text; otherwise the root, "/.../" and the last
    // component (C:\Users\x\log.txt gives C/.../log.txt), or the root alone
    // when there is no component. Empty for the empty path.
    std::string abbreviated() const;

    friend bool operator==(const path& a, const path& b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const path& a, const path& b) {
        return a.compare(b) <=> 0;
    }

private:
    component_list components_;
    std::string root_;
};

path operator/(const path& base, const path& relative);
path operator/(const path& base, std::string_view relativeUtf8);
path operator/(const path& base, const char* relativeUtf8);
path operator/(const path& base, const std::string& relativeUtf8);

// The native form; between single quotes when it holds a blank.
std::ostream& operator<<(std::ostream& out, const path& p);

// Replaces the registered sensitive texts in a text (the error reports'
// blacklist). Any thread may call it.
using log_scrubber = std::string (*)(const std::string& text);

// Installs the scrubber that abbreviated() applies; null removes it. Called
// once at start-up by the error-report client; safe from any thread.
void set_log_scrubber(log_scrubber scrubber);

}  // namespace vantor::filesystem

template <>
struct std::hash<vantor::filesystem::path> {
    std::size_t operator()(const vantor::filesystem::path& p) const noexcept;
};
