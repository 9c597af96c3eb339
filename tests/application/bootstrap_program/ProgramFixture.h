#pragma once
// What the program tests share: the installation tree, the content service
// the program is pointed at, the fake core, and folder snapshots.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/bootstrap_tree/BootstrapTree.h"
#include "tests/fixtures/content_service/ContentService.h"

namespace bootstrap_test {

// A regular file's content and whether it is executable.
struct FileState {
    std::string content;
    bool executable = false;
    friend bool operator==(const FileState&, const FileState&) = default;
};
using FolderState = std::map<std::string, FileState>;

// A component folder's record of its release, shown by its name alone.
inline constexpr const char* kReleaseRecord = ".release";
inline constexpr const char* kReleaseRecordContent = "<release record>";

// Every regular file below the folder, by relative path; links and other
// entries are listed with the content "<other>".
FolderState snapshot(const std::filesystem::path& folder);

// The state a release's files give, with ".version" holding `version` and
// the release record.
FolderState expectedState(const std::vector<vantor::test::PublishedFile>& files,
                          const std::string& version);

std::string fakeCore(const std::string& variant = "recording");

std::vector<std::string> lines(const std::string& text);

class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(const std::filesystem::path& program = BOOTSTRAP_PROGRAM);

    std::filesystem::path componentFolder() const { return tree.applicationFolder() / "game"; }
    std::filesystem::path runtimeFolder() const {
        return tree.applicationFolder() / "runtime" / "jre-x64";
    }
    std::filesystem::path recordFile() const { return tree.path("core-calls.txt"); }
    std::string log() const;
    std::size_t requestsTo(const std::string& url) const;

    std::vector<vantor::test::PublishedFile> coreFiles(const std::string& flavour) const;
    std::vector<vantor::test::PublishedFile> runtimeFiles() const;

    vantor::test::ContentService content;
    vantor::test::BootstrapTree tree;
};

}  // namespace bootstrap_test
