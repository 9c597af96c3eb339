// The layer map on made-up trees (what each check catches and what it lets
// through), then on this repository as the configure step describes it.

#include "tests/layers/LayerMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace layer_map {
namespace {

// Builds a tree in which each unit folder has a target. Folders with a CMakeLists.txt but no
// target therefore do not occur in the made-up cases.
Tree tree(std::vector<Target> targets, std::vector<SourceFile> files) {
    Tree t;
    t.targets = std::move(targets);
    for (const Target& target : t.targets) {
        t.unitFolders.insert(target.folder);
    }
    // Paths are collected before the files are moved into the tree; afterwards the parameter can
    // no longer be relied on to hold them.
    for (const SourceFile& file : files) {
        t.projectFiles.insert(file.path);
    }
    t.files = std::move(files);
    return t;
}

Target library(std::string name, std::string folder, std::vector<std::string> publicReach,
               std::vector<std::string> privateReach = {}) {
    // The whole reach contains the public part too, as in the configure step's list. The copy must
    // be taken before publicReach is moved below.
    std::vector<std::string> reach = publicReach;
    reach.insert(reach.end(), privateReach.begin(), privateReach.end());
    return Target{std::move(name), "library", std::move(folder), std::move(publicReach), reach};
}

// Public reach stays empty, so nothing is reached through a test target, and its kind does not
// make its folder count as having a library.
Target test(std::string name, std::string folder, std::vector<std::string> reach) {
    return Target{std::move(name), "test", std::move(folder), {}, std::move(reach)};
}

// These files are scanned as well as included, so their own includes must be allowed by the base
// targets: Log.h includes Text.h, and logging declares text.
const std::vector<SourceFile> headers = {
    {"common/src/utils/text/Text.h", "#include <string>\n"},
    {"common/src/utils/logging/Log.h", "#include \"common/src/utils/text/Text.h\"\n"},
    {"common/src/reflection/Json.h", "#include <json/value.h>\n"},
    {"common/src/vashel/Sha1.h", ""},
    {"launcher/core/model/Model.h", ""},
    {"tests/common/helpers/TempFolder.h", ""},
};

std::vector<SourceFile> with(std::vector<SourceFile> files) {
    files.insert(files.end(), headers.begin(), headers.end());
    return files;
}

// Obeys both checks by itself, so a problem in a test comes from what that test adds. The model
// target publishes reflection but links vashel privately, which lets the include tests tell the
// two kinds of link apart.
const std::vector<Target> base = {
    library("text", "common/src/utils/text", {}),
    library("logging", "common/src/utils/logging", {"text", "Threads::Threads"}),
    library("reflection", "common/src/reflection", {"jsoncpp"}),
    library("vashel", "common/src/vashel", {"logging"}),
    library("model", "launcher/core/model", {"reflection"}, {"vashel"}),
    test("helpers_tests", "tests/common/helpers", {}),
    library("boot_platform", "application/platform", {"logging"}),
};

std::vector<Target> plus(std::vector<Target> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
}

TEST(LayerMap, LayersComeFromTheFolderAlone) {
    EXPECT_EQ(layerOf("common/src/utils/anything/new"), Layer::Foundation);
    EXPECT_EQ(layerOf("common/src/utils/sentry"), Layer::Net);
    EXPECT_EQ(layerOf("common/src/vashel/sync"), Layer::ContentDelivery);
    EXPECT_EQ(layerOf("launcher/core/never/seen"), Layer::LauncherCore);
    EXPECT_EQ(layerOf("launcher/cef_ui"), Layer::BrowserShell);
    EXPECT_EQ(layerOf("application/bootstrap"), Layer::Program);
    EXPECT_EQ(layerOf("Patchwell"), Layer::Program);
    EXPECT_EQ(layerOf("tests/fixtures/new_fixture"), Layer::Free);
    // Differs from "launcher/core" at the ninth character, so no entry matches. No layer means no
    // order check, which is not the same as Free.
    EXPECT_EQ(layerOf("launcherx/core"), std::nullopt);
    EXPECT_EQ(layerOf("ui"), std::nullopt);
}

TEST(LayerMap, TheOrderOfDeclaredDependencies) {
    struct Case {
        Target unit;
        bool allowed;
    };
    // Each unit joins the base targets alone. The low case asks for Reflection (1) from Foundation
    // (0) and fails. The two boot_platform cases differ in their top folder only: from
    // "application" the link is internal, from "Patchwell" it crosses programs. The last unit
    // passes because "ui/pages" has no layer.
    const Case cases[] = {
        {library("net", "common/src/net", {"logging", "reflection"}), true},
        {library("low", "common/src/utils/low", {"reflection"}), false},
        {library("vashel2", "common/src/vashel/two", {"model"}), false},
        {library("shell", "launcher/cef_ui", {"model", "vashel"}), true},
        {library("boot", "application/bootstrap", {"vashel", "logging"}), true},
        {library("boot", "application/bootstrap", {}, {"model"}), false},
        {library("updater", "Patchwell", {"model"}), false},
        {library("boot", "application", {"boot_platform"}), true},
        {library("updater", "Patchwell", {"boot_platform"}), false},
        {library("core", "launcher/core/new", {}, {"helpers_tests"}), false},
        {test("anything_tests", "tests/launcher/new", {"model", "vashel", "helpers_tests"}), true},
        {library("elsewhere", "ui/pages", {"model"}), true},
    };
    for (const Case& c : cases) {
        const auto problems = checkDeclaredOrder(tree(plus({c.unit}), headers));
        // An allowed case must give no problem at all; on a mismatch the message names the folder
        // and the first problem.
        EXPECT_EQ(problems.empty(), c.allowed)
            << c.unit.folder << (problems.empty() ? "" : ": " + problems.front());
    }
}

TEST(LayerMap, IncludesStayInsideTheDeclaredReach) {
    struct Case {
        std::string text;
        bool allowed;
    };
    // The unit declares vashel alone. Sha1.h is reached directly, Log.h through vashel's public
    // logging, and Text.h one step further. Model.h is not reached in any of its three spellings,
    // which resolve to the same file.
    const Case cases[] = {
        {"#include \"common/src/vashel/Sha1.h\"\n", true},
        // Through the public reach of a declared unit (logging makes text public).
        {"#include \"common/src/utils/text/Text.h\"\n", true},
        {"#include \"common/src/utils/logging/Log.h\"\n", true},
        // A private dependency of a declared unit is not reached.
        {"#include <vector>\n#include <json/value.h>\n#include <gtest/gtest.h>\n", true},
        {"#include \"launcher/core/model/Model.h\"\n", false},
        {"  #  include <launcher/core/model/Model.h>\n", false},
        {"#include \"../../../launcher/core/model/Model.h\"\n", false},
        {"#include \"Own.h\"\n", true},
    };
    for (const Case& c : cases) {
        // Own.h is listed under its full path, so the bare "Own.h" is missed at the root and found
        // beside Net.cpp.
        const auto problems = checkIncludes(
            tree(plus({library("net", "common/src/net", {"vashel"})}),
                 with({{"common/src/net/Net.cpp", c.text}, {"common/src/net/Own.h", ""}})));
        EXPECT_EQ(problems.empty(), c.allowed)
            << c.text << (problems.empty() ? "" : problems.front());
    }
}

TEST(LayerMap, TestsIncludeWhatTheyDeclareAndSharedTestHelpers) {
    // Declaring model brings in its public reflection, so Json.h is allowed, while its private
    // vashel leaves Sha1.h refused. The helper header passes without a declaration because its
    // folder has a test target and no library.
    const Target newTest = test("new_tests", "tests/launcher/new", {"model"});
    auto run = [&](const std::string& text) {
        return checkIncludes(
            tree(plus({newTest}), with({{"tests/launcher/new/A_test.cpp", text}})));
    };
    EXPECT_TRUE(run("#include \"launcher/core/model/Model.h\"\n").empty());
    EXPECT_TRUE(run("#include \"common/src/reflection/Json.h\"\n").empty())
        << "model makes reflection public";
    EXPECT_TRUE(run("#include \"tests/common/helpers/TempFolder.h\"\n").empty());
    const auto problems = run("#include \"common/src/vashel/Sha1.h\"\n");
    // Asserted, not expected, because the next check reads element 0 and an empty list has none.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "tests/launcher/new/A_test.cpp:1 includes common/src/vashel/Sha1.h of "
              "common/src/vashel, which tests/launcher/new does not declare");
}

TEST(LayerMap, BenchmarksShareTestHelpersButNotUndeclaredUnits) {
    // Built directly because neither helper makes an executable. Its place under bench/ is what
    // gives it the shared test headers; the kind plays no part in that.
    const Target bench{"new_bench", "executable", "bench/new", {}, {"model"}};
    auto run = [&](const std::string& text) {
        return checkIncludes(tree(plus({bench}), with({{"bench/new/Bench.cpp", text}})));
    };
    EXPECT_TRUE(run("#include \"tests/common/helpers/TempFolder.h\"\n").empty());
    EXPECT_TRUE(run("#include \"launcher/core/model/Model.h\"\n").empty());
    const auto problems = run("#include \"common/src/vashel/Sha1.h\"\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "bench/new/Bench.cpp:1 includes common/src/vashel/Sha1.h of common/src/vashel, "
              "which bench/new does not declare");
}

TEST(LayerMap, UnitListLinesReadBack) {
    // The adjacent literals join into two target lines and one blank line, which is skipped. The
    // first target has two public names and three in all; the second has an empty public field, so
    // its link must still land in the whole reach.
    const auto targets = parseUnitList(
        "vantor_net|library|common/src/net|vantor_logging,CURL::libcurl|vantor_logging,"
        "CURL::libcurl,vantor_text\nnet_tests|test|tests/common/net||vantor_net\n\n");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].folder, "common/src/net");
    EXPECT_EQ(targets[0].publicReach,
              (std::vector<std::string>{"vantor_logging", "CURL::libcurl"}));
    EXPECT_EQ(targets[0].reach.size(), 3u);
    EXPECT_TRUE(targets[1].publicReach.empty());
    EXPECT_EQ(targets[1].reach, (std::vector<std::string>{"vantor_net"}));
}

// This repository.

namespace fs = std::filesystem;

// The extension includes the dot and is compared with case, so "A.CPP" would not be scanned.
bool isSource(const fs::path& file) {
    static const std::set<std::string> extensions{".h", ".hpp", ".hh",  ".inl", ".ipp",
                                                  ".c", ".cc",  ".cpp", ".cxx"};
    return extensions.count(file.extension().string()) != 0;
}

// The units' links listed here are the Linux build's; the Windows platform
// files may link what their unit declares for Windows only.
bool windowsOnly(const fs::path& file) {
    // The stem drops the last extension: "File_Windows.cpp" gives "File_Windows" and matches.
    const std::string stem = file.stem().string();
    return stem.ends_with("_Windows") || stem.ends_with("Win32");
}

std::string readAll(const fs::path& file) {
    // A file that cannot be opened yields an empty string without an error, so a missing unit list
    // would read as a list of no targets.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Tree repository() {
    const fs::path root = VANTOR_SOURCE_DIR;
    const fs::path unitList = VANTOR_UNIT_MAP;
    // Both sides of the later comparison are made canonical, so a build folder spelled differently
    // or reached through a link is still recognised. It is taken to be the folder holding the unit
    // list.
    const fs::path buildRoot = fs::weakly_canonical(unitList.parent_path());
    Tree t;
    t.targets = parseUnitList(readAll(unitList));
    // An explicit iterator is needed because depth() and disable_recursion_pending() belong to it
    // and not to the entry.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            // Build folders, the version control's and other hidden ones,
            // and package trees are not the project's sources.
            if (name.starts_with(".") || name == "node_modules" ||
                (it.depth() == 0 && name == "build") ||
                fs::weakly_canonical(it->path()) == buildRoot) {
                // Must come before the iterator advances, since the increment is what would enter
                // the folder.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file()) {
            continue;
        }
        // The generic form uses forward slashes, which the layer code splits and compares on.
        const std::string relative = fs::relative(it->path(), root).generic_string();
        // Recorded before the filters below, so a Windows header or a file of another type still
        // counts as a project file when included, though its own text is not scanned.
        t.projectFiles.insert(relative);
        if (name == "CMakeLists.txt") {
            const auto slash = relative.rfind('/');
            // The root's own CMakeLists.txt has no slash and is left out; otherwise the root would
            // have to be an empty folder name, which owner lookup does not try.
            if (slash != std::string::npos) {
                t.unitFolders.insert(relative.substr(0, slash));
            }
        } else if (isSource(it->path()) && !windowsOnly(it->path())) {
            t.files.push_back({relative, readAll(it->path())});
        }
    }
    return t;
}

std::string lines(const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& problem : problems) {
        out += problem + "\n";
    }
    return out;
}

// The repository is walked and read once for the whole suite, and the tests share the result, so
// they must treat the tree as read-only.
class Repository : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tree_ = new Tree(repository()); }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    static Tree* tree_;
};

Tree* Repository::tree_ = nullptr;

TEST_F(Repository, EveryUnitIsDescribed) {
    // Guards the two tests below: with no targets or no files, both checks would find nothing and
    // pass. The limits are lower bounds, not exact counts.
    EXPECT_GT(tree_->targets.size(), 20u);
    EXPECT_GT(tree_->files.size(), 200u);
}

TEST_F(Repository, DeclaredDependenciesFollowTheLayerOrder) {
    const auto problems = checkDeclaredOrder(*tree_);
    EXPECT_TRUE(problems.empty()) << lines(problems);
}

TEST_F(Repository, EveryIncludeIsOfADeclaredDependency) {
    const auto problems = checkIncludes(*tree_);
    EXPECT_TRUE(problems.empty()) << lines(problems);
}

}  // namespace
}  // namespace layer_map
