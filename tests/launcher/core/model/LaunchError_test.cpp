/*
 * Exercises building a LaunchError through its chained setters and checks which optional parts
 * each setter fills. Details grow as lines of text, url and name are replaced, and the file part
 * is derived by looking at the real filesystem. The file test therefore creates files, folders and
 * links in a temporary folder before it calls setFile.
 */
#include "launcher/core/model/LaunchError.h"

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include "tests/support/TempFolder.h"

namespace {

using model::LaunchError;
using model::LaunchErrorFileState;
using model::LaunchErrors;

using test_support::TempFolder;

TEST(LaunchError, DetailsAccumulateLineByLine) {
    LaunchError error(LaunchErrors::FAILED_TO_DOWNLOAD);
    // Details start out unset, so the first addDetails adds no leading newline; the separator
    // appears from the second call on, giving a, newline, b.
    EXPECT_FALSE(error.details);
    error.addDetails("a").addDetails("b");
    EXPECT_EQ(*error.details, "a\nb");

    LaunchError fromCode(LaunchErrors::CANT_ACCESS_FILE);
    std::error_code code = std::make_error_code(std::errc::permission_denied);
    // The error_code overload adds the code's message text. The expectation asks the same code for
    // its message because the wording differs between platforms.
    fromCode.addDetails(code);
    EXPECT_EQ(*fromCode.details, code.message());
    // Adding the same detail again appends a second line; repeats are not merged.
    fromCode.addDetails(code);
    EXPECT_EQ(*fromCode.details, code.message() + "\n" + code.message());
}

TEST(LaunchError, UrlAndNameArePresentEvenWhenEmpty) {
    LaunchError error(LaunchErrors::GAME_MISSING);
    // An empty url is still stored as a value, so being set and being non-empty are separate
    // facts.
    error.setUrl("").setName("client");
    ASSERT_TRUE(error.url);
    EXPECT_EQ(*error.url, "");
    EXPECT_EQ(*error.name, "client");
    // A second setName replaces the first name, in contrast to addDetails, which accumulates.
    error.setName("server");
    EXPECT_EQ(*error.name, "server");
}

TEST(LaunchError, SetFileRecordsWhatStandsAtThePath) {
    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // links are made and the states are read.
    std::ofstream(folder.root() / "client.jar") << "jar";
    std::filesystem::create_directory(folder.root() / "natives");
    std::filesystem::create_symlink(folder.root() / "client.jar", folder.root() / "link");
    // Creating a symlink does not require its target to exist, which is how the dangling case is
    // set up.
    std::filesystem::create_symlink(folder.root() / "gone", folder.root() / "dangling");

    auto& filesystem = vantor::filesystem::default_filesystem();
    struct Case {
        const char* name;
        LaunchErrorFileState state;
    };
    // status() follows links: a link to a file is a file, a dangling one is missing.
    const Case cases[] = {
        {"client.jar", LaunchErrorFileState::File},
        {"natives", LaunchErrorFileState::Directory},
        {"link", LaunchErrorFileState::File},
        {"dangling", LaunchErrorFileState::Nonexistent},
        {"missing.json", LaunchErrorFileState::Nonexistent},
    };
    for (const Case& c : cases) {
        auto path = vantor::filesystem::path::from_native(folder.root().string()) / c.name;
        // A new error for each case keeps the file state of one path from carrying over to the
        // next.
        LaunchError error(LaunchErrors::CANT_ACCESS_FILE);
        error.setFile(path, filesystem);
        ASSERT_TRUE(error.file) << c.name;
        EXPECT_EQ(error.file->path, (folder.root() / c.name).string()) << c.name;
        // The filename is the last part of the path as given, so a link keeps its own name
        // although its state describes the target.
        EXPECT_EQ(error.file->filename, c.name);
        EXPECT_EQ(error.file->exists, c.state) << c.name;
    }

    // The root has no last part to use as a filename, so the whole path serves as the name.
    LaunchError root(LaunchErrors::INVALID_GAME_DIR);
    root.setFile(vantor::filesystem::path::from_native("/"), filesystem);
    EXPECT_EQ(root.file->filename, "/");
    EXPECT_EQ(root.file->exists, LaunchErrorFileState::Directory);
}

}  // namespace
