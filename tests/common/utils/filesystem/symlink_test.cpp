// Links through the interface, on real files. Under Wine, which makes no
// links, the tests say so and skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "tests/common/utils/filesystem/links_known_missing.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::TempFolder;

// Runs a link helper and leaves the test when it skipped.
#define MAKE_LINK(call)                       \
    do {                                      \
        call;                                 \
        if (IsSkipped() || HasFatalFailure()) \
            return;                           \
    } while (false)

// The helpers and the tests share ec, so a check of ec speaks of the last call that was given it.
class SymlinkTest : public ::testing::Test {
protected:
    // A link that leads to a folder has its own call, since Windows marks directory links apart
    // from file links when they are made.
    void linkDirectory(const path& target, const path& link) {
        makeLink(fs.create_directory_symlink(target, link, ec), link);
    }
    void linkFile(const path& target, const path& link) {
        makeLink(fs.create_symlink(target, link, ec), link);
    }

    // Wine 8 refuses links or answers success without making one: there the
    // test cannot run. Anywhere else a link that is not made is a failure.
    void makeLink(bool made, const path& link) {
        // A separate error code, so that ec still holds the creation's own error for the messages
        // below.
        std::error_code statusError;
        const bool there = made && fs.symlink_status(link, statusError).type == file_type::symlink;
        if (!there && testing::links_known_missing()) {
            // The skip and the asserts return from this helper only. A test must call it through
            // MAKE_LINK, or it would run on without its link.
            GTEST_SKIP() << "this system makes no symbolic links: " << ec.message();
        }
        ASSERT_TRUE(made) << "the link was not made: " << ec.message();
        ASSERT_TRUE(there) << "the link was reported made but is not there";
    }

    base_filesystem& fs = default_filesystem();
    // Declared after fs because it is built from it: members are initialized in the order of their
    // declaration.
    TempFolder temp{fs};
    std::error_code ec;
};

TEST_F(SymlinkTest, StatusFollowsALinkAndSymlinkStatusDoesNot) {
    path target = temp.mkdir("target");
    path link = temp / "link";
    MAKE_LINK(linkDirectory(target, link));

    EXPECT_EQ(fs.symlink_status(link, ec).type, file_type::symlink);
    EXPECT_FALSE(ec);
    EXPECT_EQ(fs.status(link, ec).type, file_type::directory);
    EXPECT_FALSE(ec);
    EXPECT_EQ(fs.read_symlink(link, ec), target);
    EXPECT_FALSE(ec);
}

TEST_F(SymlinkTest, ADanglingLinkIsThereButLeadsNowhere) {
    path link = temp / "dangling";
    MAKE_LINK(linkFile(temp / "missing", link));

    EXPECT_EQ(fs.symlink_status(link, ec).type, file_type::symlink);
    // A missing target is an answer and not an error, so ec stays clear.
    EXPECT_EQ(fs.status(link, ec).type, file_type::not_found);
    EXPECT_FALSE(ec);
    // Unlike std::filesystem::exists, which follows the link and would say false here, this one
    // counts the link itself.
    EXPECT_TRUE(fs.exists(link, ec));
    EXPECT_TRUE(fs.remove(link, ec)) << ec.message();
    // has() asks symlink_status, so a link left behind would show even though it leads nowhere.
    EXPECT_FALSE(temp.has(link));
}

TEST_F(SymlinkTest, RemoveAllOfALinkLeavesItsTargetAlone) {
    path outside = temp.mkdir("outside");
    path precious = temp.write("outside/precious", "keep me");
    path tree = temp.mkdir("tree");
    temp.write("tree/own", "x");
    MAKE_LINK(linkDirectory(outside, tree / "into-outside"));
    MAKE_LINK(linkFile(precious, tree / "to-file"));

    EXPECT_TRUE(fs.remove_all(tree / "into-outside", ec)) << ec.message();
    EXPECT_EQ(temp.read(precious), "keep me");
    // The call above took this link away. It is made again so that removing the tree meets both a
    // directory link and a file link.
    MAKE_LINK(linkDirectory(outside, tree / "into-outside"));

    EXPECT_TRUE(fs.remove_all(tree, ec)) << ec.message();
    EXPECT_FALSE(temp.has(tree));
    EXPECT_EQ(temp.read(precious), "keep me");
}

TEST_F(SymlinkTest, IterationReturnsADirectoryLinkOnceWithoutEnteringIt) {
    temp.write("outside/inner", "x");
    path tree = temp.mkdir("tree");
    temp.write("tree/file", "y");
    MAKE_LINK(linkDirectory(temp / "outside", tree / "link"));

    std::vector<path> seen;
    for (recursive_directory_iterator it(fs, tree, ec); !it.is_over(); ++it) {
        seen.push_back(it->path());
    }
    EXPECT_FALSE(ec);
    // The order of a directory listing is not fixed, so the paths are sorted before they are
    // compared.
    std::sort(seen.begin(), seen.end());
    // Had the iterator entered the link, tree/link/inner would be here as well.
    EXPECT_EQ(seen, (std::vector<path>{tree / "file", tree / "link"}));
}

TEST_F(SymlinkTest, CanonicalFollowsLinksAndStopsOnACycle) {
    temp.mkdir("real/sub");
    // A relative target counts from the folder that holds the link, so "real" means temp / "real"
    // whatever the working directory is.
    MAKE_LINK(linkDirectory(path("real"), temp / "relative-link"));
    // The temporary directory may itself lie behind a link, so the expected paths start from the
    // canonical root.
    path canonicalRoot = fs.canonical(temp.root(), ec);
    EXPECT_EQ(fs.canonical(temp / "relative-link/sub/..", ec), canonicalRoot / "real");
    EXPECT_FALSE(ec) << ec.message();
    // Neither new nor file exists: the link in the existing front part is resolved and the rest is
    // appended as it stands.
    EXPECT_EQ(fs.weakly_canonical(temp / "relative-link/new/file", ec),
              canonicalRoot / "real/new/file");

    // cycle-b does not exist yet at this point. That is no obstacle, since a link may be made to a
    // missing target.
    MAKE_LINK(linkFile(temp / "cycle-b", temp / "cycle-a"));
    MAKE_LINK(linkFile(temp / "cycle-a", temp / "cycle-b"));
    EXPECT_EQ(fs.canonical(temp / "cycle-a", ec), path());
    EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace vantor::filesystem
