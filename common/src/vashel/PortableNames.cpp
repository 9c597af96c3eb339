/*
 * Judges names by Windows rules whatever platform it runs on. windows_name_problem looks at a
 * single component by itself, while refuse_conflicting_paths needs the finished tree, since its
 * clashes arise between entries. The second one relies on the tree's directories already holding
 * the parent folders of the entries. It reports and clears the valid flag but removes nothing.
 */
#include "common/src/vashel/PortableNames.h"

#include <array>
#include <iostream>
#include <map>

namespace vashel {

using vantor::filesystem::path;

namespace {

// Folds A to Z only; bytes of non-ASCII letters pass unchanged, so names differing in the case of
// an accented letter count as different.
char foldedAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = foldedAscii(c);
    }
    return result;
}

bool isDeviceName(std::string_view name) {
    // Windows takes the part before the first dot, its trailing blanks
    // dropped, for the device whatever follows.
    std::string_view base = name.substr(0, name.find('.'));
    // Example: "Con .txt" is cut to "Con ", then to "Con", and folds to "con", a device. A name
    // without a dot is taken whole, because substr accepts npos as a length.
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    const std::string lower = folded(base);
    static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    for (std::string_view device : kDevices) {
        if (lower == device) {
            return true;
        }
    }
    // The exact length of 4 keeps "com10" and "com" out, and the digit range keeps "com0" out.
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
           lower[3] >= '1' && lower[3] <= '9';
}

// The path's entries that lie below `folder`, the first one in tree order.
std::optional<path> firstBelow(const release& tree, const path& folder) {
    const auto& head = folder.components();
    auto isBelow = [&](const path& p) {
        const auto& components = p.components();
        // The strict size comparison excludes the folder itself and also keeps std::equal from
        // reading past the end of a shorter path.
        return components.size() > head.size() &&
               std::equal(head.begin(), head.end(), components.begin());
    };
    std::optional<path> found;
    auto consider = [&](const path& p) {
        if (isBelow(p) && (!found || TreePathLess{}(p, *found))) {
            found = p;
        }
    };
    for (const auto& [p, entry] : tree.files) {
        consider(p);
    }
    for (const auto& [p, target] : tree.links) {
        consider(p);
    }
    // Directories serve as a fallback, so the message names a real file or link where there is one
    // instead of a folder on the way to it.
    if (!found) {
        for (const path& p : tree.directories) {
            consider(p);
        }
    }
    return found;
}

}  // namespace

// The returned text is the tail of a sentence; the caller puts the name in front of it. Path
// separators and the colon are not looked for here.
std::optional<std::string> windows_name_problem(std::string_view name) {
    if (isDeviceName(name)) {
        return "is a device name on Windows";
    }
    if (!name.empty() && name.back() == '.') {
        return "ends with a dot, which Windows drops";
    }
    if (!name.empty() && name.back() == ' ') {
        return "ends with a space, which Windows drops";
    }
    for (const char c : name) {
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
            return std::string("holds the character '") + c + "', which Windows refuses in names";
        }
    }
    return std::nullopt;
}

void refuse_conflicting_paths(release& tree) {
    for (const auto& [file, entry] : tree.files) {
        if (tree.directories.count(file)) {
            const std::optional<path> below = firstBelow(tree, file);
            std::cerr << "refusing path " << file << " that is a file and also the folder of "
                      << (below ? below->generic_string() : std::string("other entries")) << "\n"
                      << std::flush;
            tree.valid = false;
        }
    }
    // One folder on Windows takes names that differ only in letter case for
    // the same file.
    std::map<std::string, path> byFoldedName;
    // The whole path is folded, so "Lib/a" and "lib/b" do not clash as files; their parent folders
    // "Lib" and "lib" do, in the directories pass. emplace keeps the first spelling seen, and an
    // identical path met again is no case conflict.
    auto check = [&](const path& p) {
        const auto [seen, inserted] = byFoldedName.emplace(folded(p.generic_string()), p);
        if (!inserted && !(seen->second == p)) {
            std::cerr << "refusing path " << p << " that differs from " << seen->second
                      << " only in letter case\n"
                      << std::flush;
            tree.valid = false;
        }
    };
    for (const path& directory : tree.directories) {
        check(directory);
    }
    for (const auto& [file, entry] : tree.files) {
        check(file);
    }
    for (const auto& [link, target] : tree.links) {
        check(link);
    }
}

}  // namespace vashel
