/*
 * Turns release and product manifests into plans and compares the resulting trees, and the exact
 * text printed on stderr, with what is expected. Most tests write short words as digests; planFrom
 * swaps them for real ones, parses the text and returns the tree together with the captured
 * messages. Tests that are about the digest text itself call parse_release directly. Problems mark
 * the tree invalid without stopping the read, so many tests add a good file and check that it
 * survives.
 */
#include "common/src/vashel/ReleasePlan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "common/src/vashel/Sha1.h"

namespace {

using vantor::filesystem::path;
using vashel::DownloadKind;
using vashel::plan_sync;
using vashel::release;

// Runs the action with stderr redirected and returns what it printed. googletest allows one stderr
// capture at a time, so the action must not start another.
std::string capturedStderrOf(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// A real digest for a short name, so that manifests in tests stay readable.
std::string digest(const std::string& name) {
    return vashel::sha1Hex(name);
}

// Every "sha1" value of the manifest text replaced by the digest of that text.
std::string withDigests(const std::string& text) {
    // The pattern wants exactly one space after the colon. A manifest spaced in another way would
    // keep its short names and then fail the digest check.
    static const std::regex kSha1Value(R"re("sha1": "([^"]*)")re");
    std::string result;
    // Marks the end of the input already copied. Each match adds the text since that point, then
    // the replacement.
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), kSha1Value), end; it != end; ++it) {
        result.append(last, (*it)[0].first);
        // Equal names give equal digests, so two files that both say "s" describe the same content
        // after the replacement.
        result += "\"sha1\": \"" + digest((*it)[1].str()) + "\"";
        last = (*it)[0].second;
    }
    // Copies the tail after the last match, or the entire text when nothing matched.
    result.append(last, text.cend());
    return result;
}

// Stderr is captured even if the caller does not ask for the messages, which keeps expected
// complaints out of the test output.
release planFrom(const std::string& text, std::string* messages = nullptr) {
    release tree;
    const std::string printed =
        capturedStderrOf([&] { tree = vashel::parse_release(withDigests(text)); });
    if (messages) {
        *messages = printed;
    }
    return tree;
}

// Keeps the order of the set, so comparing the result also checks the sorting. generic_string
// gives forward slashes on every platform.
std::vector<std::string> directoryTexts(const release& tree) {
    std::vector<std::string> texts;
    for (const path& p : tree.directories) {
        texts.push_back(p.generic_string());
    }
    return texts;
}

TEST(ReleasePlan, TreeOrderComparesComponentsFromTheLast) {
    vashel::TreePathLess less;
    // Depth decides first: "z" has one component and precedes "a/b", although z sorts after b. A
    // folder therefore comes before whatever lies in it.
    EXPECT_TRUE(less(path("z"), path("a/b")));
    // At equal depth the last component decides, so "a" against "b" outweighs the folders before
    // them.
    EXPECT_TRUE(less(path("b/a"), path("a/b")));
    EXPECT_TRUE(less(path("x/ab"), path("x/abc")));
    EXPECT_FALSE(less(path("a/b"), path("a/b")));
    // Letter case counts here, with capitals first. Names that differ only in case stay two
    // entries, which lets the planner report them.
    EXPECT_TRUE(less(path("a/B"), path("a/b")));
}

TEST(ReleasePlan, FilesDirectoriesAndLinksWithTheirAncestors) {
    std::string messages;
    const release tree = planFrom(R"({"files": {
        "x/y/z.bin": {"executable": true, "downloads": {
            "raw": {"sha1": "r1", "size": 5000000000, "url": "http://h/raw"},
            "LZMA": {"sha1": "c1", "size": 4000000000, "url": "http://h/lzma"}}},
        "top.bin": {"downloads": {"raw": {"sha1": "r2", "size": 2, "url": "http://h/t"}}},
        "empty/dir": {"type": "directory"},
        "bin/current": {"type": "link", "target": "x/y/z.bin"}
    }})",
                                  &messages);
    EXPECT_TRUE(tree.valid) << messages;
    // Only empty/dir is declared. The others are parents: bin comes from the link, x and x/y from
    // the file, empty from the directory. All paths of depth one precede those of depth two.
    EXPECT_EQ(directoryTexts(tree),
              (std::vector<std::string>{"bin", "empty", "x", "empty/dir", "x/y"}));
    ASSERT_EQ(tree.files.size(), 2u);
    const auto& big = tree.files.at(path("x/y/z.bin"));
    // Digest and size of a file come from its raw entry, which describes the content as installed
    // and not a packed form.
    EXPECT_EQ(big.sha1, digest("r1"));
    EXPECT_EQ(big.size, 5000000000ull);
    EXPECT_TRUE(big.executable);
    // Sources are filed under the raw digest "r1". The packed digest "c1" is not a key, even for
    // the LZMA source.
    const auto& sources = tree.downloads.at(digest("r1"));
    ASSERT_EQ(sources.size(), 2u);
    // The smaller source is first: 4000000000 bytes packed before 5000000000 raw.
    EXPECT_EQ(sources.begin()->kind, DownloadKind::Lzma);
    EXPECT_EQ(sources.begin()->size, 4000000000ull);
    EXPECT_EQ(sources.rbegin()->kind, DownloadKind::Raw);
    // The target is stored as written and is not joined with the link's folder bin.
    EXPECT_EQ(tree.links.at(path("bin/current")), path("x/y/z.bin"));
}

TEST(ReleasePlan, SourcesOfOneContentAreMergedBySizeAndOrigin) {
    const release tree = planFrom(R"({"files": {
        "a": {"downloads": {"raw": {"sha1": "s", "size": 9, "url": "http://h/a"},
                            "lzma": {"sha1": "z", "size": 9, "url": "http://h/az"}}},
        "b": {"downloads": {"raw": {"sha1": "s", "size": 9, "url": "http://h/b"},
                            "zip": {"sha1": "q", "size": 4, "url": "http://h/bq"}}}
    }})");
    EXPECT_TRUE(tree.valid);
    // Both files have the raw digest "s", so their sources land in one set.
    ASSERT_EQ(tree.downloads.size(), 1u);
    const auto& sources = tree.downloads.at(digest("s"));
    // Four offers shrink to two: the three of size 9 count as one, and the one of size 4 stays
    // beside it.
    ASSERT_EQ(sources.size(), 2u);
    // The kind "zip" is not recognised, yet the source is kept as Unknown and comes first by its
    // size of 4.
    EXPECT_EQ(sources.begin()->kind, DownloadKind::Unknown);
    // Equal sizes: the first in key order ("lzma" before "raw") is kept.
    EXPECT_EQ(sources.rbegin()->kind, DownloadKind::Lzma);
}

TEST(ReleasePlan, ARawDownloadWithoutAddressIsIgnored) {
    std::string messages;
    const release tree = planFrom(R"({"files": {"f": {"downloads": {
        "raw": {"sha1": "s", "size": 3, "url": ""},
        "lzma": {"sha1": "c", "size": 2, "url": "http://h/c"}}}}})",
                                  &messages);
    // The missing address gives a notice only. The lzma source can still deliver the file, so the
    // tree stays valid.
    EXPECT_TRUE(tree.valid);
    EXPECT_EQ(messages, "ignoring raw source of f without an URL...\n");
    // Even without an address the raw entry is needed, as it supplies the digest of the finished
    // file.
    EXPECT_EQ(tree.files.at(path("f")).sha1, digest("s"));
    EXPECT_EQ(tree.downloads.at(digest("s")).size(), 1u);
}

TEST(ReleasePlan, ProblemsMakeTheTreeInvalidButTheRestIsRead) {
    struct Case {
        const char* name;
        const char* files;
        const char* message;
    };
    // The expected text is everything printed, so an extra message fails a row as well. A single
    // raw entry without address gives two messages: the notice, then the error that no source is
    // left. "d//e" and "d/e" are the same path once split into components. In the backslash row
    // JSON decodes each pair to one backslash, and the key is refused on all platforms.
    const Case cases[] = {
        {"no raw download", R"("f": {"downloads": {"lzma": {"sha1": "c", "size": 1, "url": "u"}}})",
         "File f has no raw download entry.\n"},
        {"no download with an address", R"("f": {"downloads": {"raw": {"sha1": "c", "url": ""}}})",
         "ignoring raw source of f without an URL...\nfile f, has no downloads... it's pure "
         "bad.\n"},
        {"link without target", R"("l": {"type": "link"})", "symlink l target is empty...\n"},
        {"link with empty target", R"("l": {"type": "link", "target": ""})",
         "symlink l target is empty...\n"},
        {"same path twice", R"("d//e": {"type": "directory"}, "d/e": {"type": "directory"})",
         "we already have this path... d/e\n"},
        {"rooted key", R"("/etc/passwd": {"downloads": {"raw": {"sha1": "c", "url": "u"}}})",
         "refusing path /etc/passwd outside the component folder\n"},
        {"key climbing out", R"("a/../../x": {"type": "directory"})",
         "refusing path a/../../x outside the component folder\n"},
        {"key with a backslash", R"("a\\..\\..\\x": {"type": "directory"})",
         "refusing path a\\..\\..\\x outside the component folder\n"},
        {"link to a rooted target", R"("l": {"type": "link", "target": "/usr/bin"})",
         "refusing symlink l to /usr/bin outside the component folder\n"},
        {"link climbing out", R"("l": {"type": "link", "target": "../../x"})",
         "refusing symlink l to ../../x outside the component folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string messages;
        // The good file is placed in front of the faulty entry, and its presence below shows that
        // one problem does not discard the rest.
        const release tree = planFrom(std::string(R"({"files": {"ok/file": {"downloads": {"raw":
            {"sha1": "s", "size": 1, "url": "u"}}}, )") +
                                          c.files + "}}",
                                      &messages);
        EXPECT_FALSE(tree.valid);
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(tree.files.count(path("ok/file")), 1u);
    }
}

TEST(ReleasePlan, HostileEntriesAreRefused) {
    const std::string good = digest("good");
    const std::string fine =
        R"("ok/file": {"downloads": {"raw": {"sha1": ")" + good + R"(", "size": 1, "url": "u"}}})";
    // Inserts the digest text as given. These rows must reach the parser unhashed, so this test
    // does not go through planFrom.
    auto rawFile = [&](const std::string& sha1) {
        return R"("f": {"downloads": {"raw": {"sha1": ")" + sha1 + R"(", "size": 1, "url": "u"}}})";
    };
    struct Case {
        std::string name;
        std::string files;
        std::string message;
    };
    // Control characters are printed as \x00 or \x09 inside quotes, so a NUL cannot cut the
    // message short. The target "s/.." looks like the folder itself when read as text, but the
    // system would follow s before going up, so passing through a link is refused. The last row
    // prints two messages because lnk/evil also makes lnk a parent directory, which collides with
    // the link of that name.
    const Case cases[] = {
        {"digest that is a rooted path", rawFile("/some/file"),
         "File f has an invalid SHA-1 '/some/file' in its raw download\n"},
        {"digest that climbs", rawFile("../../x"),
         "File f has an invalid SHA-1 '../../x' in its raw download\n"},
        {"digest too short", rawFile("abc"),
         "File f has an invalid SHA-1 'abc' in its raw download\n"},
        {"digest too long", rawFile(good + "0"),
         "File f has an invalid SHA-1 '" + good + "0' in its raw download\n"},
        {"digest not hexadecimal", rawFile(std::string(40, 'g')),
         "File f has an invalid SHA-1 '" + std::string(40, 'g') + "' in its raw download\n"},
        {"download digest that is a path",
         R"("f": {"downloads": {"raw": {"sha1": ")" + good +
             R"(", "url": "u"}, "lzma": {"sha1": "../x", "url": "v"}}})",
         "File f has an invalid SHA-1 '../x' in its lzma download\n"},
        {"NUL in a key climbing out", R"("..\u0000/etc/passwd": {"type": "directory"})",
         "refusing path '..\\x00/etc/passwd' with a control character\n"},
        {"NUL in a file name", R"("a\u0000b": {"type": "directory"})",
         "refusing path 'a\\x00b' with a control character\n"},
        {"tab in a file name", R"("a\tb": {"type": "directory"})",
         "refusing path 'a\\x09b' with a control character\n"},
        {"NUL in a link target", R"("l": {"type": "link", "target": "..\u0000/etc/passwd"})",
         "refusing symlink l to '..\\x00/etc/passwd' with a control character\n"},
        {"link up and out", R"("bin/x": {"type": "link", "target": "../../y"})",
         "refusing symlink bin/x to ../../y outside the component folder\n"},
        {"link through a link",
         R"("s": {"type": "link", "target": "ok"}, "t": {"type": "link", "target": "s/.."})",
         "refusing symlink t to s/.. through the symlink s\n"},
        {"file below a link",
         R"("lnk": {"type": "link", "target": "ok"}, "lnk/evil": {"type": "directory"})",
         "refusing path lnk/evil below the symlink lnk\n"
         "refusing symlink lnk that is also a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string messages;
        release tree;
        messages = capturedStderrOf(
            [&] { tree = vashel::parse_release(R"({"files": {)" + fine + ", " + c.files + "}}"); });
        EXPECT_FALSE(tree.valid);
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(tree.files.count(path("ok/file")), 1u);
        // A refused digest must not turn up as a key either, since keys are the digests that
        // sources are looked up by.
        for (const auto& [sha1, sources] : tree.downloads) {
            EXPECT_EQ(sha1, good);
        }
    }
}

// A release that installs on one platform installs on the other: names that
// Windows cannot hold, or would take for another path, are refused with the
// name, on every platform.
TEST(ReleasePlan, NamesWindowsCannotHoldOrWouldMergeAreRefused) {
    const std::string good = digest("good");
    const std::string fine =
        R"("ok/file": {"downloads": {"raw": {"sha1": ")" + good + R"(", "size": 1, "url": "u"}}})";
    // Builds an entry for a file of the given name. The content is the same for every name, so the
    // name alone decides the outcome.
    auto file = [&](const std::string& name) {
        return "\"" + name + R"(": {"downloads": {"raw": {"sha1": ")" + good +
               R"(", "size": 1, "url": "u"}}})";
    };
    const std::string device = " is a device name on Windows\n";
    struct Case {
        std::string files;
        std::string message;
    };
    // A device name is recognised in any component, in any letter case, and by the part before the
    // first dot: "aux.tar.gz" counts as aux. Spaces before that dot do not hide it, as "nul .txt"
    // shows. In the letter case rows the name that sorts later is the one refused, and Data
    // against data shows that undeclared parent folders are compared too. Names containing a space
    // are quoted in the message.
    const Case cases[] = {
        {file("CON"), "refusing path CON: the name 'CON'" + device},
        {file("con"), "refusing path con: the name 'con'" + device},
        {file("NUL.txt"), "refusing path NUL.txt: the name 'NUL.txt'" + device},
        {file("bin/aux.tar.gz"), "refusing path bin/aux.tar.gz: the name 'aux.tar.gz'" + device},
        {file("Prn"), "refusing path Prn: the name 'Prn'" + device},
        {file("com1"), "refusing path com1: the name 'com1'" + device},
        {file("COM9.log"), "refusing path COM9.log: the name 'COM9.log'" + device},
        {file("lpt1"), "refusing path lpt1: the name 'lpt1'" + device},
        {file("LPT9.dat"), "refusing path LPT9.dat: the name 'LPT9.dat'" + device},
        {file("nul .txt"), "refusing path 'nul .txt': the name 'nul .txt'" + device},
        {R"("CON": {"type": "directory"})", "refusing path CON: the name 'CON'" + device},
        {file("lib/CON/x"), "refusing path lib/CON/x: the name 'CON'" + device},
        {file("trailing."),
         "refusing path trailing.: the name 'trailing.' ends with a dot, which Windows drops\n"},
        {file("dir./x"),
         "refusing path dir./x: the name 'dir.' ends with a dot, which Windows drops\n"},
        {file("trailing "),
         "refusing path 'trailing ': the name 'trailing ' ends with a space, which Windows "
         "drops\n"},
        {file("what?"),
         "refusing path what?: the name 'what?' holds the character '?', which "
         "Windows refuses in names\n"},
        {file("a|b"),
         "refusing path a|b: the name 'a|b' holds the character '|', which Windows "
         "refuses in names\n"},
        {file("Readme.txt") + ", " + file("README.TXT"),
         "refusing path Readme.txt that differs from README.TXT only in letter case\n"},
        {file("Data/a") + ", " + file("data/b"),
         "refusing path data that differs from Data only in letter case\n"},
        {file("x") + R"(, "X": {"type": "directory"})",
         "refusing path x that differs from X only in letter case\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        std::string messages;
        // planFrom hashes the digests once more. That does no harm, because this test looks at
        // names and messages only.
        const release tree = planFrom(R"({"files": {)" + fine + ", " + c.files + "}}", &messages);
        EXPECT_FALSE(tree.valid);
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(tree.files.count(path("ok/file")), 1u);
    }
    // Names that only look like device names are fine.
    for (const std::string name : {"console", "com", "com10", "lpt0", "nul_", "auxiliary.txt",
                                   "con-fig", ".hidden", "a.b.c", "CONNECT", "x.con"}) {
        SCOPED_TRACE(name);
        std::string messages;
        const release tree =
            planFrom(R"({"files": {)" + fine + ", " + file(name) + "}}", &messages);
        EXPECT_TRUE(tree.valid) << messages;
        EXPECT_EQ(messages, "");
        EXPECT_EQ(tree.files.count(path(name)), 1u);
    }
}

TEST(ReleasePlan, APathThatIsAFileAndAFolderIsRefusedWithBothPaths) {
    auto file = [&](const std::string& name) {
        return "\"" + name + R"(": {"downloads": {"raw": {"sha1": "x", "size": 1, "url": "u"}}})";
    };
    struct Case {
        std::string files;
        std::string message;
    };
    // The message names the file and the declared entry beneath it: for "a" and "a/b/c" that is
    // a/b/c, not the implied folder a/b. Directories and links below a file conflict just as files
    // do. The link's target "../z" ends at z inside the folder, so it adds no complaint of its
    // own.
    const Case cases[] = {
        {file("a") + ", " + file("a/b"),
         "refusing path a that is a file and also the folder of a/b\n"},
        {file("a") + ", " + file("a/b/c"),
         "refusing path a that is a file and also the folder of a/b/c\n"},
        {file("a/b") + R"(, "a/b/c": {"type": "directory"})",
         "refusing path a/b that is a file and also the folder of a/b/c\n"},
        {file("a") + R"(, "a/l": {"type": "link", "target": "../z"})",
         "refusing path a that is a file and also the folder of a/l\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        std::string messages;
        const release tree = planFrom(R"({"files": {)" + c.files + "}}", &messages);
        EXPECT_FALSE(tree.valid);
        EXPECT_EQ(messages, c.message);
    }
}

TEST(ReleasePlan, DigestsAreLowerCasedAndLinksMayGoUpInsideTheFolder) {
    std::string upper = digest("content");
    for (char& c : upper) {
        // toupper is undefined for negative values, hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string messages;
    release tree;
    messages = capturedStderrOf([&] {
        // Parsed without withDigests, which would hash the upper-case text and hide the conversion
        // under test. The target of bin/self goes from bin to the top, into bin, back to the top
        // and on to lib/x, so it never rises above the folder.
        tree = vashel::parse_release(R"({"files": {
            "lib/x": {"downloads": {"raw": {"sha1": ")" +
                                     upper + R"(", "size": 1, "url": "u"}}},
            "bin/lib": {"type": "link", "target": "../lib/x"},
            "bin/self": {"type": "link", "target": "./../bin/../lib/x"}}})");
    });
    EXPECT_TRUE(tree.valid) << messages;
    EXPECT_EQ(tree.files.at(path("lib/x")).sha1, digest("content"));
    // The key is lower-cased like the file's own digest. If the two differed, the sources of a
    // file could not be found by its sha1.
    EXPECT_EQ(tree.downloads.count(digest("content")), 1u);
    // The ".." stays in the stored target, so the link is made relative to its own folder.
    EXPECT_EQ(tree.links.at(path("bin/lib")), path::parseComponents("../lib/x"));
}

TEST(ReleasePlan, UnreadableManifestsGiveEmptyResults) {
    EXPECT_TRUE(vashel::parse_product("").empty());
    EXPECT_TRUE(vashel::parse_product("[").empty());
    const auto product = vashel::parse_product(R"({"launcher-core": []})");
    ASSERT_FALSE(product.empty());
    // A known product without releases gives a pointer to an empty list, while an unknown name
    // gives null. Callers must check for null before use.
    EXPECT_NE(product.releases("launcher-core"), nullptr);
    EXPECT_EQ(product.releases("other"), nullptr);
    const release tree = planFrom("");
    // An unreadable text yields an empty tree, and the valid flag is what sets it apart from a
    // manifest that really has no files.
    EXPECT_FALSE(tree.valid);
    EXPECT_TRUE(tree.files.empty() && tree.directories.empty() && tree.links.empty());
}

}  // namespace

namespace {

TEST(ReleasePlan, TheFolderItselfIsAddedToValidTreesOnly) {
    const std::string good =
        R"({"files": {"d/f": {"downloads": {"raw": {"sha1": "s", "url": "u"}}}}})";
    // The membership argument is given directly, as planFrom passes none.
    const release included =
        vashel::parse_release(withDigests(good), vashel::FolderMembership::Included);
    // The empty path stands for the component folder itself. The default call further up listed
    // the parent folders without it.
    EXPECT_EQ(included.directories, (vashel::PathSet{path(), path("d")}));
    // The link without target prints a complaint. It is caught and dropped here because the test
    // is about the tree.
    testing::internal::CaptureStderr();
    const release invalid = vashel::parse_release(R"({"files": {"l": {"type": "link"}}})",
                                                  vashel::FolderMembership::Included);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(invalid.valid);
    // An invalid tree does not get the folder entry, so its directory set stays empty even when
    // Included was requested.
    EXPECT_TRUE(invalid.directories.empty());
}

}  // namespace
