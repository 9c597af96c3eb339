#pragma once
// The project's layer map and its two checks, kept apart from the files on
// disk so that the checks themselves can be tried on small made-up trees.
//
// A unit is a folder with a CMakeLists.txt; its targets, and what each
// declares and links, come from the list the configure step writes. A
// unit's layer comes from its folder alone, so a unit never seen before is
// checked without any change here. Plain values, used by one thread.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace layer_map {

// foundation < reflection < net < content delivery < launcher core < browser
// shell. Programs (the bootstrap, the updater) reach up to content delivery;
// tests, tools and benchmarks are free in order and checked only against
// what they declare.
enum class Layer {
    Foundation,
    Reflection,
    Net,
    ContentDelivery,
    LauncherCore,
    BrowserShell,
    Program,
    Free
};

const char* layerName(Layer layer);

// The layer of a folder given relative to the source root ("a/b", no
// trailing slash); nothing for a folder outside the map (not checked for
// order).
std::optional<Layer> layerOf(const std::string& folder);

// Whether a unit of layer `user` may depend on one of layer `used`.
bool mayUse(Layer user, Layer used);

struct Target {
    std::string name;
    std::string kind;  // library, test or executable
    std::string folder;
    // What users of the target reach through it (a library's public links).
    std::vector<std::string> publicReach;
    // Everything it declares or links.
    std::vector<std::string> reach;
};

// Parses the configure step's list: one target a line,
// "name|kind|folder|public,reach|whole,reach".
std::vector<Target> parseUnitList(const std::string& text);

struct SourceFile {
    std::string path;  // relative to the source root
    std::string text;
};

struct Tree {
    std::vector<Target> targets;
    // Every folder holding a CMakeLists.txt (a unit, built here or not).
    std::set<std::string> unitFolders;
    std::vector<SourceFile> files;
    // Every project file, for telling project includes from system ones.
    std::set<std::string> projectFiles;
};

// One line per declared dependency that breaks the layer order.
std::vector<std::string> checkDeclaredOrder(const Tree& tree);

// One line per include of a project header that the including unit does not
// reach. System and third-party headers (anything not a project file) are
// always allowed; a test unit may also include any header under tests/.
std::vector<std::string> checkIncludes(const Tree& tree);

}  // namespace layer_map
