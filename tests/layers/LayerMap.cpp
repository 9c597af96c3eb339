/*
 * Assigns folders to layers by prefix and reports, as lines of text, the dependencies that break
 * the layer order and the includes that go beyond what a unit declares. The configure step's text
 * becomes Targets first; a caller puts these in a Tree with the sources, and each check builds its
 * own Index over that Tree. The order check compares the layers of directly linked targets. The
 * include check reads source text instead, resolving an include to a project file, then to the
 * unit owning it, then to the folders the including unit reaches. An empty result means that
 * nothing was found.
 */
#include "tests/layers/LayerMap.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace layer_map {
namespace {

struct FolderLayer {
    const char* folder;
    Layer layer;
};

// Longest matching folder wins. Notices (reflected records) sit with
// reflection, and the error-report client, which sends over the net queue,
// with net; the rest of the utilities is the foundation.
const FolderLayer folder_layers[] = {
    {"common/src/utils", Layer::Foundation},
    {"common/src/utils/buildinfo", Layer::Reflection},
    {"common/src/utils/sentry", Layer::Net},
    {"common/src/reflection", Layer::Reflection},
    {"common/src/net", Layer::Net},
    {"common/src/vashel", Layer::ContentDelivery},
    {"launcher/core", Layer::LauncherCore},
    {"launcher/cef_ui", Layer::BrowserShell},
    {"launcher/application", Layer::BrowserShell},
    {"application", Layer::Program},
    {"Patchwell", Layer::Program},
    {"tests", Layer::Free},
    {"tools", Layer::Free},
    {"bench", Layer::Free},
};

// The slash test keeps a match on whole path parts: "common/src/network" begins with
// "common/src/net", but the next character is "w", so it is outside that folder.
bool inFolder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// Empty items are dropped, so "" gives an empty list and "a,,b" gives two items. In a path this
// also removes doubled and leading slashes.
std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator)) {
        if (!item.empty()) {
            out.push_back(item);
        }
    }
    return out;
}

// Without a slash, find gives npos and the whole path comes back: "Patchwell" is its own top
// folder.
std::string topFolder(const std::string& path) {
    return path.substr(0, path.find('/'));
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The unit folder owning a path: the nearest folder above it that holds a
// CMakeLists.txt; empty when none does.
std::string ownerOf(const std::string& path, const std::set<std::string>& unitFolders) {
    // The search begins at the parent, so "common/src/net/Net.cpp" tries common/src/net,
    // common/src, then common. It ends before the root, whose folder would be the empty string.
    for (std::string folder = folderOf(path); !folder.empty(); folder = folderOf(folder)) {
        if (unitFolders.count(folder)) {
            return folder;
        }
    }
    return std::string();
}

// Removes "." and ".." from a relative path; empty when it leaves the root.
std::string normalised(const std::string& path) {
    std::vector<std::string> parts;
    for (const std::string& part : splitList(path, '/')) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return std::string();
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string& part : parts) {
        out += out.empty() ? part : "/" + part;
    }
    return out;
}

// Holds pointers into the tree's target list, so the tree must outlive the index and its targets
// must stay unchanged meanwhile.
class Index {
public:
    explicit Index(const Tree& tree) : tree_(tree) {
        for (const Target& target : tree.targets) {
            // For a repeated name the last target wins here, while the folder list keeps them all.
            byName_[target.name] = &target;
            byFolder_[target.folder].push_back(&target);
        }
    }

    const Target* target(const std::string& name) const {
        auto found = byName_.find(name);
        return found == byName_.end() ? nullptr : found->second;
    }

    // A folder can hold a CMakeLists.txt and still have no target in the list; such a unit counts
    // as not built.
    bool isBuiltUnit(const std::string& folder) const { return byFolder_.count(folder) != 0; }

    bool hasLibrary(const std::string& folder) const {
        auto found = byFolder_.find(folder);
        return found != byFolder_.end() &&
               std::any_of(found->second.begin(), found->second.end(),
                           [](const Target* t) { return t->kind == "library"; });
    }

    // The folders a unit may include from: its own, those of every target
    // its targets declare or link, and what those reach publicly, onwards.
    std::set<std::string> reachOf(const std::string& folder) const {
        std::set<std::string> folders{folder};
        std::set<std::string> seen;
        std::vector<std::string> pending;
        auto found = byFolder_.find(folder);
        if (found != byFolder_.end()) {
            for (const Target* t : found->second) {
                // The first step takes the whole reach, private links included; later steps follow
                // public reach alone. If net links vashel, vashel publishes logging and logging
                // publishes text, net reaches all three, but not what vashel links privately.
                pending.insert(pending.end(), t->reach.begin(), t->reach.end());
            }
        }
        while (!pending.empty()) {
            const std::string name = pending.back();
            pending.pop_back();
            // Names already handled are skipped, which also ends the loop when targets link in a
            // circle.
            if (!seen.insert(name).second) {
                continue;
            }
            const Target* t = target(name);
            // Names absent from the list, such as Threads::Threads, have no folder to add.
            if (t == nullptr) {
                continue;
            }
            folders.insert(t->folder);
            pending.insert(pending.end(), t->publicReach.begin(), t->publicReach.end());
        }
        return folders;
    }

private:
    const Tree& tree_;
    std::map<std::string, const Target*> byName_;
    std::map<std::string, std::vector<const Target*>> byFolder_;
};

}  // namespace

const char* layerName(Layer layer) {
    switch (layer) {
        case Layer::Foundation:
            return "foundation";
        case Layer::Reflection:
            return "reflection";
        case Layer::Net:
            return "net";
        case Layer::ContentDelivery:
            return "content delivery";
        case Layer::LauncherCore:
            return "launcher core";
        case Layer::BrowserShell:
            return "browser shell";
        case Layer::Program:
            return "program";
        case Layer::Free:
            return "tests and tools";
    }
    return "?";
}

std::optional<Layer> layerOf(const std::string& folder) {
    std::optional<Layer> layer;
    std::size_t matched = 0;
    for (const FolderLayer& entry : folder_layers) {
        const std::string candidate = entry.folder;
        // The longest match decides, whatever the table's order: "common/src/utils/sentry" matches
        // a 16-character entry and then its own of 23, so it ends as Net.
        if (inFolder(folder, candidate) && candidate.size() >= matched) {
            layer = entry.layer;
            matched = candidate.size();
        }
    }
    return layer;
}

// Compares enumerators by value, so the order in which Layer declares them is part of this rule.
bool mayUse(Layer user, Layer used) {
    if (user == Layer::Free) {
        return true;
    }
    if (used == Layer::Free || used == Layer::Program) {
        return false;
    }
    // Program comes after the launcher layers in the enum, so the plain comparison below would let
    // a program use them.
    if (user == Layer::Program) {
        return used <= Layer::ContentDelivery;
    }
    return used <= user;
}

std::vector<Target> parseUnitList(const std::string& text) {
    std::vector<Target> targets;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Split by hand because splitList would drop an empty field and shift the later ones: in
        // "net_tests|test|tests/common/net||vantor_net" the fourth field must stay empty.
        for (;;) {
            const auto bar = line.find('|', start);
            fields.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        // Pads a short line with empty fields and cuts surplus ones, so the five indexes below
        // exist.
        fields.resize(5);
        targets.push_back(Target{fields[0], fields[1], fields[2], splitList(fields[3], ','),
                                 splitList(fields[4], ',')});
    }
    return targets;
}

std::vector<std::string> checkDeclaredOrder(const Tree& tree) {
    const Index index(tree);
    std::vector<std::string> problems;
    for (const Target& user : tree.targets) {
        const auto userLayer = layerOf(user.folder);
        if (!userLayer) {
            continue;
        }
        // Direct links are enough here, since each target takes its own turn as the user and a
        // chain is judged link by link.
        for (const std::string& name : user.reach) {
            const Target* used = index.target(name);
            if (used == nullptr || used->folder == user.folder) {
                continue;
            }
            const auto usedLayer = layerOf(used->folder);
            // A program's own parts: the bootstrap's folders among themselves.
            if (*userLayer == Layer::Program && usedLayer == Layer::Program &&
                topFolder(user.folder) == topFolder(used->folder)) {
                // mayUse refuses one Program folder to another, so this must come first.
                // "application" may use "application/platform"; "Patchwell" may not.
                continue;
            }
            if (usedLayer && !mayUse(*userLayer, *usedLayer)) {
                problems.push_back(user.name + " (" + user.folder + ", " + layerName(*userLayer) +
                                   ") depends on " + used->name + " (" + used->folder + ", " +
                                   layerName(*usedLayer) + ")");
            }
        }
    }
    return problems;
}

std::vector<std::string> checkIncludes(const Tree& tree) {
    const Index index(tree);
    // Matches text, not preprocessed code: an include inside an inactive #if counts, while one
    // behind "//" does not.
    static const std::regex include_line(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::map<std::string, std::set<std::string>> reachCache;
    std::vector<std::string> problems;
    for (const SourceFile& file : tree.files) {
        const std::string owner = ownerOf(file.path, tree.unitFolders);
        // Without a target there are no declarations to compare the file's includes with.
        if (!index.isBuiltUnit(owner)) {
            continue;
        }
        auto cached = reachCache.find(owner);
        if (cached == reachCache.end()) {
            cached = reachCache.emplace(owner, index.reachOf(owner)).first;
        }
        // References into a std::map stay valid when later owners are added to the cache.
        const std::set<std::string>& reach = cached->second;
        // Benchmarks build on the tests' fixtures as tests do.
        const bool sharesTestHelpers = inFolder(owner, "tests") || inFolder(owner, "bench");
        std::istringstream in(file.text);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include_line)) {
                continue;
            }
            // The source root is tried first, then the including file's folder. From
            // common/src/net/Net.cpp, "../../../launcher/core/model/Model.h" leaves the root on
            // the first try and gives an empty path; the second gives launcher/core/model/Model.h.
            std::string included = normalised(match[1].str());
            if (!tree.projectFiles.count(included)) {
                included = normalised(folderOf(file.path) + "/" + match[1].str());
                if (!tree.projectFiles.count(included)) {
                    continue;  // a system or third-party header
                }
            }
            const std::string usedUnit = ownerOf(included, tree.unitFolders);
            if (usedUnit == owner || reach.count(usedUnit) || !index.isBuiltUnit(usedUnit)) {
                continue;
            }
            // Tests share header-only helpers that no target can declare.
            if (sharesTestHelpers && inFolder(usedUnit, "tests") && !index.hasLibrary(usedUnit)) {
                // A helper folder with a library target can be linked, so it gets no exception and
                // must be declared.
                continue;
            }
            problems.push_back(file.path + ":" + std::to_string(number) + " includes " + included +
                               " of " + usedUnit + ", which " + owner + " does not declare");
        }
    }
    return problems;
}

}  // namespace layer_map
