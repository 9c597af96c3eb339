/*
 * Checks the path type as a pure value, working on text without touching a disk. Text is read by
 * one of four rules into a root and a list of components, and the text forms, joining,
 * normalising, ordering and hashing are then tested on those two parts. Expected values are mostly
 * written out by hand, and where two ways must agree, such as child and joining, one is checked
 * against the other. The log form test installs a scrubber that would outlast it, so it clears it
 * again before its end.
 */
#include "common/src/utils/filesystem/path.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <map>
#include <sstream>

using vantor::filesystem::path;

namespace {

using Components = std::vector<std::string>;

// Names the reading rule, so that a table row can carry it as data.
enum class Rule { Generic, Windows, Posix, Relative };

// Every enumerator returns from within the switch; the last return is reached only by a value
// outside the enum.
path parse(Rule rule, const std::string& text) {
    switch (rule) {
        case Rule::Generic:
            return path(text);
        case Rule::Windows:
            return path::from_windows(text);
        case Rule::Posix:
            return path::from_posix(text);
        case Rule::Relative:
            return path::parseComponents(text);
    }
    return path();
}

// One text and what it must parse into. The root is kept without its punctuation for a drive
// ("C"), as two backslashes for a share, as "/" for POSIX and empty for a relative path.
struct ParseCase {
    Rule rule;
    std::string text;
    std::string root;
    Components components;
};

class PathParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(PathParsing, GivesRootAndComponents) {
    const ParseCase& c = GetParam();
    path p = parse(c.rule, c.text);
    EXPECT_EQ(p.root(), c.root) << c.text;
    EXPECT_EQ(p.components(), c.components) << c.text;
}

// The rules differ mostly in the root. The generic rule takes the first name after a leading slash
// as root, so "/C/Users/x" has root "C", while the relative and POSIX rules give "/" and keep
// every name as a component. A share root needs backslashes: "//server/share" has none under the
// Windows rule. "C:foo" and "C:\foo" are not told apart. A backslash separates only under the
// Windows rule. Empty and "." parts are dropped, ".." is kept.
INSTANTIATE_TEST_SUITE_P(
    AllRules, PathParsing,
    testing::Values(
        ParseCase{Rule::Windows, "C:\\Users\\x", "C", {"Users", "x"}},
        ParseCase{Rule::Windows, "C:", "C", {}}, ParseCase{Rule::Windows, "C:foo", "C", {"foo"}},
        ParseCase{Rule::Windows, "c:/mixed\\seps//x", "c", {"mixed", "seps", "x"}},
        ParseCase{Rule::Windows, "\\\\server\\share\\f", "\\\\", {"server", "share", "f"}},
        ParseCase{Rule::Windows, "//server/share", "", {"server", "share"}},
        ParseCase{Rule::Windows, "a//./b/", "", {"a", "b"}},
        ParseCase{Rule::Windows, "a/../b", "", {"a", "..", "b"}},
        ParseCase{Rule::Windows, "x\\y", "", {"x", "y"}}, ParseCase{Rule::Windows, "", "", {}},
        ParseCase{Rule::Windows, "C", "", {"C"}},
        ParseCase{Rule::Generic, "/C/Users/x", "C", {"Users", "x"}},
        ParseCase{Rule::Generic, "/abc", "abc", {}}, ParseCase{Rule::Generic, "/", "/", {}},
        ParseCase{Rule::Generic, "//x//y", "/", {"x", "y"}},
        ParseCase{Rule::Generic, "a//./b/", "", {"a", "b"}},
        ParseCase{Rule::Generic, "a/../b", "", {"a", "..", "b"}},
        ParseCase{Rule::Generic, "x\\y", "", {"x\\y"}}, ParseCase{Rule::Generic, "", "", {}},
        ParseCase{Rule::Generic, ".", "", {}}, ParseCase{Rule::Relative, "/C/x", "/", {"C", "x"}},
        ParseCase{Rule::Relative, "a//./b/", "", {"a", "b"}},
        ParseCase{Rule::Relative, "b/c", "", {"b", "c"}},
        ParseCase{Rule::Posix, "/home/x", "/", {"home", "x"}},
        ParseCase{Rule::Posix, "//home//x/.", "/", {"home", "x"}},
        ParseCase{Rule::Posix, "a\\b/c", "", {"a\\b", "c"}},
        ParseCase{Rule::Posix, "a//./b/", "", {"a", "b"}}));

// One path with its four expected text forms.
struct FormCase {
    path value;
    std::string generic;
    std::string genericOrDot;
    std::string windows;
    std::string posix;
};

TEST(PathTextForms, EachFormFollowsItsRule) {
    // The generic form is a slash, the root, then a slash before each component, so the POSIX root
    // "/" with home and x gives "///home/x". The or-dot form leaves the root's name out and turns
    // an empty path into ".". The Windows form puts a colon after the root, except after a share
    // root, and the POSIX form writes any root but "/" as a first folder.
    const std::vector<FormCase> cases = {
        {path::from_windows("C:\\Users\\x"), "/C/Users/x", "/Users/x", "C:\\Users\\x",
         "/C/Users/x"},
        {path::from_windows("C:"), "/C", "/", "C:", "/C"},
        {path::from_windows("C:foo"), "/C/foo", "/foo", "C:\\foo", "/C/foo"},
        {path::from_windows("\\\\server\\share\\f"), "/\\\\/server/share/f", "/server/share/f",
         "\\\\server\\share\\f", "/\\\\/server/share/f"},
        {path(), "", ".", ".", "."},
        {path("a/b"), "a/b", "a/b", "a\\b", "a/b"},
        {path::from_posix("/home/x"), "///home/x", "/home/x", "/:\\home\\x", "/home/x"},
        {path::from_posix("/"), "//", "/", "/:", "/"},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(c.value.generic_string(), c.generic);
        EXPECT_EQ(c.value.generic_string_or_dot(), c.genericOrDot);
        EXPECT_EQ(c.value.windows_string(), c.windows);
        EXPECT_EQ(c.value.posix_string(), c.posix);
    }
}

TEST(PathTextForms, GenericFormReadsBackToTheSamePath) {
    for (const path& p : {path::from_windows("C:\\Users\\x"), path::from_windows("C:"),
                          path::from_posix("/home/x"), path::from_posix("/"), path("a/b/..")}) {
        // The doubled slash of a POSIX root matters here: "/home/x" would read back with "home" as
        // its root, while "///home/x" gives "/" again.
        EXPECT_EQ(path(p.generic_string()), p) << p.generic_string();
    }
    EXPECT_EQ(path("/C/Users/x"), path::from_windows("C:\\Users\\x"));
}

TEST(PathTextForms, NativeFormReadsBackThroughFromNative) {
    // Only relative paths take part, since a generic root need not survive the native form: on
    // POSIX "/home/x" reads back with root "/".
    for (const path& p : {path("a/b"), path("my dir/caf\xc3\xa9"), path("x/../y")}) {
        EXPECT_EQ(path::from_native(p.native()).components(), p.components());
    }
}

TEST(PathStreaming, QuotesTheNativeFormOnlyWhenItHoldsABlank) {
    std::ostringstream bare;
    bare << path("a/b");
    EXPECT_EQ(bare.str(), path("a/b").native());

    std::ostringstream quoted;
    quoted << path("my dir/b");
    // The blank may be in any component; the quotes go round the whole path.
    EXPECT_EQ(quoted.str(), "'" + path("my dir/b").native() + "'");

    std::ostringstream empty;
    empty << path();
    EXPECT_EQ(empty.str(), ".");
}

TEST(PathQueries, ParentPathKeepsTheRootUntilNoComponentIsLeft) {
    EXPECT_EQ(path::from_windows("C:\\x").parent_path(), path::from_windows("C:"));
    EXPECT_EQ(path::from_windows("C:\\x").parent_path().root(), "C");
    // The step after the bare root gives the empty path, which is its own parent, so a loop that
    // climbs parents must stop on empty.
    EXPECT_TRUE(path::from_windows("C:").parent_path().empty());
    EXPECT_EQ(path("a/b/c").parent_path(), path("a/b"));
    EXPECT_TRUE(path().parent_path().empty());
}

TEST(PathQueries, FilenameIsTheLastComponent) {
    EXPECT_EQ(path("a/b.txt").filename(), "b.txt");
    // A root is not a file name, so a path without components gives an empty one.
    EXPECT_EQ(path::from_windows("C:").filename(), "");
    EXPECT_EQ(path().filename(), "");
}

TEST(PathQueries, ExtensionRunsFromTheLastDot) {
    // A leading dot starts a hidden name and no extension, a trailing dot is an extension of its
    // own, and a dot in a parent folder does not count.
    const std::map<std::string, std::string> cases = {
        {"a.tar.gz", ".gz"}, {".profile", ""},   {"name.", "."},
        {"noext", ""},       {"dir.d/file", ""}, {"dir/file.json", ".json"},
    };
    for (const auto& [text, extension] : cases) {
        EXPECT_EQ(path(text).extension(), extension) << text;
    }
    // Without components the root is taken.
    EXPECT_EQ(path("/root.d").extension(), ".d");
}

TEST(PathJoining, ARootedRightSideReplacesTheWholePath) {
    EXPECT_EQ(path::from_windows("C:\\a") / path::from_windows("D:\\b"),
              path::from_windows("D:\\b"));
    EXPECT_EQ((path("a") / "b/c").windows_string(), "a\\b\\c");
    // Plain text on the right is read by the relative rule, so "/x" means root "/" with component
    // x. The generic rule would have made x the root.
    EXPECT_EQ(path::from_windows("C:\\a") / "/x", path::parseComponents("/x"));
    EXPECT_EQ((path::from_windows("C:\\a") / path("b")).windows_string(), "C:\\a\\b");
    EXPECT_EQ(path(path("a"), path("b/c")), path("a/b/c"));

    path joined = path("a");
    joined /= path("b");
    joined /= std::string("c");
    EXPECT_EQ(joined, path("a/b") / "c");
}

// The iterator constructor takes the components as they are, so "." and "" stay, which parsing
// would have dropped. The third argument is the root.
TEST(PathJoining, ConstructionFromPartsDropsNothing) {
    const path::component_list parts = {"a", ".", "", "b"};
    path p(parts.begin(), parts.end(), "C");
    EXPECT_EQ(p.components(), parts);
    EXPECT_EQ(p.root(), "C");
}

TEST(PathJoining, ReplacingTheLastComponentInPlaceEqualsJoiningOntoTheParent) {
    for (const path& base : {path("/C/dir/old"), path("rel/old"), path("old")}) {
        // Each of these is a single component to the generic rule: a backslash is an ordinary
        // character there, and ".." is stored without being resolved.
        for (const char* name : {"new", "new.txt", "..", "x\\y"}) {
            path replaced = base;
            EXPECT_TRUE(replaced.replace_last_component(name)) << base << " " << name;
            EXPECT_EQ(replaced, base.parent_path() / path(name)) << base << " " << name;
            EXPECT_EQ(replaced.root(), base.root());
        }
        // Names that the generic rule would not read as one component.
        for (const char* name : {"", ".", "a/b", "/rooted"}) {
            path unchanged = base;
            // A refused name returns false and leaves the path as it was, so the caller can fall
            // back to a normal join.
            EXPECT_FALSE(unchanged.replace_last_component(name)) << base << " " << name;
            EXPECT_EQ(unchanged, base);
        }
    }
    path rootOnly = path::from_posix("/");
    // With no component to replace, the call fails instead of adding the name below the root.
    EXPECT_FALSE(rootOnly.replace_last_component("x"));
    EXPECT_EQ(rootOnly, path::from_posix("/"));
}

TEST(PathJoining, AChildEqualsJoiningTheName) {
    const path rootOnly = path::from_posix("/");
    for (const path& base : {path("/C/dir"), path("rel/dir"), path(), rootOnly}) {
        // Unlike replacing in place, child takes every name and gives what a join gives: "a/b"
        // adds two components, and "/rooted" replaces the whole path.
        for (const char* name : {"new", "..", "x\\y", "", ".", "a/b", "/rooted"}) {
            const path child = base.child(name);
            EXPECT_EQ(child, base / path(name)) << base << " " << name;
            EXPECT_EQ(child.root(), (base / path(name)).root());
        }
    }
}

TEST(PathNormalising, DotDotEatsThePrecedingComponent) {
    // The first ".." removes b and the second a, which leaves c.
    EXPECT_EQ(path("a/b/../../c").lexically_normal(), path("c"));
    EXPECT_EQ(path("../x").lexically_normal(), path("../x"));
    // The first ".." uses up a; the second has nothing before it and must stay, as a relative path
    // may lead above its start.
    EXPECT_EQ(path("a/../../x").lexically_normal(), path("../x"));
    // A ".." that was kept is not eaten by the next one, or "../../x" would shrink to "x".
    EXPECT_EQ(path("../../x").lexically_normal().components(), (Components{"..", "..", "x"}));

    const path::component_list parts = {"..", "x"};
    path rooted(parts.begin(), parts.end(), "C");
    // Nothing lies above a drive root, so a ".." there is dropped instead of kept.
    EXPECT_EQ(rooted.lexically_normal(), path::from_windows("C:\\x"));
    EXPECT_EQ(path::from_windows("C:\\a\\..\\..\\b").lexically_normal(),
              path::from_windows("C:\\b"));
}

TEST(PathComparing, OrdersByRootThenComponentsBytewise) {
    EXPECT_EQ(path("a/b").compare(path("a/b")), 0);
    // When one path is the beginning of the other, the shorter sorts first.
    EXPECT_EQ(path("a").compare(path("a/b")), -1);
    EXPECT_EQ(path("a/b").compare(path("a")), 1);
    EXPECT_EQ(path("ab").compare(path("abc")), -1);
    // Roots first: a relative path (empty root) sorts before any rooted one.
    EXPECT_EQ(path("z").compare(path("/C/a")), -1);
    // Case-sensitive, and bytes compare unsigned: "é" (0xC3...) after "z".
    EXPECT_NE(path::from_windows("c:\\x"), path::from_windows("C:\\x"));
    EXPECT_EQ(path("z").compare(path("\xc3\xa9")), -1);

    // Inserted out of order, with each value being the rank its key should get: a, then a/c, then
    // b.
    std::map<path, int> ordered = {{path("b"), 2}, {path("a/c"), 1}, {path("a"), 0}};
    std::vector<int> order;
    for (const auto& [key, value] : ordered) {
        order.push_back(value);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(PathWideText, ConvertsWithValidationAndAppliesTheNativeRule) {
    // Wide text is stored as UTF-8, so U+00E9 becomes the two bytes C3 A9.
    path fromUtf16(std::u16string_view(u"dir/caf\u00e9"));
    EXPECT_EQ(fromUtf16.components(), (Components{"dir", "caf\xc3\xa9"}));
    EXPECT_EQ(path(fromUtf16.native_u16string()), fromUtf16);
    // wchar_t has 16 bits on Windows and 32 on Linux, and the wide form must read back either way.
    EXPECT_EQ(path(std::wstring_view(fromUtf16.native_wstring())), fromUtf16);

    // 0xD800 opens a surrogate pair, but a plain b follows, so this is not valid UTF-16. The
    // closing 0 ends the text for the string view.
    const char16_t unpaired[] = {u'a', char16_t(0xD800), u'b', 0};
    EXPECT_THROW(path{std::u16string_view(unpaired)}, utf8::exception);

    // Narrow text is taken unchecked, as a POSIX file name may hold any bytes; the bad bytes only
    // throw on conversion to UTF-16.
    path badUtf8("\xff\xfe");
    EXPECT_THROW(badUtf8.native_u16string(), utf8::exception);
}

TEST(PathHashing, EqualPathsHashAlike) {
    std::hash<path> hash;
    // The two rules agree on a relative text, and unordered containers need equal keys to hash
    // alike.
    EXPECT_EQ(hash(path("a/b")), hash(path::parseComponents("a/b")));
}

}  // namespace

namespace {

// A sample scrubber that turns each "ana" into three dots. The text put in is as long as the text
// taken out, so searching on from at + 3 skips just the replacement. "/C/Users/ana/log.txt"
// becomes "/C/Users/.../log.txt".
std::string hideUserName(const std::string& text) {
    std::string out = text;
    for (std::size_t at = out.find("ana"); at != std::string::npos; at = out.find("ana", at + 3)) {
        out.replace(at, 3, "...");
    }
    return out;
}

TEST(PathLogForm, ShowsRootAndLastComponentUnlessTheScrubberChangesIt) {
    EXPECT_EQ(path().abbreviated(), "");
    EXPECT_EQ(path::from_windows("C:\\Users\\x\\launcher_log.txt").abbreviated(),
              "C/.../launcher_log.txt");
    EXPECT_EQ(path::from_windows("C:").abbreviated(), "C");
    // The root of a relative path is empty, so its short form begins with the slash.
    EXPECT_EQ(path("a/b").abbreviated(), "/.../b");

    vantor::filesystem::set_log_scrubber(&hideUserName);
    path home = path::from_native(path("/C/Users/ana/log.txt").native());
    // When the scrubber changes the native text, the whole scrubbed text is shown. A text it
    // leaves alone, like the one with "bo" below, still gets the short form.
    EXPECT_EQ(home.abbreviated(), hideUserName(home.native()));
    EXPECT_NE(home.abbreviated().find("..."), std::string::npos);
    EXPECT_EQ(path::from_windows("C:\\Users\\bo\\log.txt").abbreviated(), "C/.../log.txt");
    // Clears the scrubber, which would otherwise stay set for whatever runs next, and shows that
    // the same path then falls back to the short form.
    vantor::filesystem::set_log_scrubber(nullptr);
    EXPECT_EQ(home.abbreviated(), home.root() + "/.../log.txt");
}

}  // namespace
