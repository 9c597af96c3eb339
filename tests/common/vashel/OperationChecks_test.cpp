// The checks every applied operation passes, whoever planned it: made by
// hand here, since the planner refuses such releases before they are reached.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/ApplySolution.h"
#include "common/src/vashel/Sha1.h"
#include "tests/support/TempFolder.h"

namespace {

using product::FileOperation;
using product::FileOperationKind;
using test_support::TempFolder;
using vantor::filesystem::path;

// For a link, source is the place where the link is made and destination is what it points to. No
// digest is set, as the digest rule tested further down concerns copies and unpacks.
FileOperation link(const std::string& at, const std::string& target) {
    FileOperation op;
    op.kind = FileOperationKind::Mklink;
    op.source = path::parseComponents(at);
    op.destination = path::parseComponents(target);
    return op;
}

TEST(OperationChecks, ALinkTargetMustStayInsideTheFolder) {
    // Targets count from the folder that holds the link. From bin/current, "../game.bin" ends at
    // game.bin, still inside, while "../../outside" climbs one level too far. From current, at the
    // top, a single net ".." already leaves, as in "bin/../../outside". The last row has a
    // harmless target but a link placed outside.
    const struct {
        const char* at;
        const char* target;
        bool contained;
    } cases[] = {
        {"bin/current", "../game.bin", true}, {"bin/current", "game.bin", true},
        {"current", "bin/../game.bin", true}, {"bin/current", "../../outside", false},
        {"current", "../outside", false},     {"current", "bin/../../outside", false},
        {"current", "/etc/passwd", false},    {"../current", "game.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.at) + " -> " + c.target);
        EXPECT_EQ(vashel::is_contained_operation(link(c.at, c.target)), c.contained);
    }

    // Refused before anything is made.
    TempFolder folder;
    // The component folder exists, so a missing folder cannot be the cause of the failure below.
    std::filesystem::create_directories(folder / "component");
    std::string error;
    EXPECT_FALSE(vashel::apply_operation(vantor::filesystem::default_filesystem(),
                                         folder.at("component"), link("current", "../outside"),
                                         error));
    // rfind with position 0 matches at the very start only, which makes this a "starts with" test.
    EXPECT_EQ(error.rfind("refusing an operation", 0), 0u) << error;
    // is_symlink looks at the link itself. exists() would follow it to the absent ../outside and
    // report false even if the link had been made.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "component/current"));
}

TEST(OperationChecks, ACopyOrUnpackCarriesAFortyDigitDigest) {
    TempFolder folder;
    const std::string content = "staged content";
    const std::string digest = vashel::sha1Hex(content);
    // The staged file is really there under its digest, so rows that name it can fail only through
    // their sha1.
    folder.write("staging/" + digest, content);
    std::filesystem::create_directories(folder / "component");
    // The digest rows vary one thing each: 39 digits, 41 digits, or 40 characters ending in "z",
    // which has the right length but is not hexadecimal. The last row has a good sha1 but a source
    // whose file name is not a digest.
    const struct {
        const char* name;
        std::string sha1;
        std::string stagedName;
        bool contained;
    } cases[] = {
        {"the content's digest", digest, digest, true},
        {"no digest", "", digest, false},
        {"a digit short", digest.substr(1), digest, false},
        {"a digit more", digest + "0", digest, false},
        {"not hexadecimal", std::string(39, 'a') + "z", digest, false},
        {"a staged name that is no digest", digest, "notes.txt", false},
    };
    for (const auto kind : {FileOperationKind::CopyFile, FileOperationKind::Decompress}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind == FileOperationKind::CopyFile ? "copy: " : "unpack: ") +
                         c.name);
            FileOperation op;
            op.kind = kind;
            op.source = folder.at("staging/" + c.stagedName);
            op.destination = "placed.txt";
            op.sha1 = c.sha1;
            op.size = content.size();
            EXPECT_EQ(vashel::is_contained_operation(op), c.contained);
            // The good row is put to the check alone. It is not applied, since the staged text is
            // not packed data that Decompress could unpack.
            if (c.contained) {
                continue;
            }
            std::string error;
            EXPECT_FALSE(vashel::apply_operation(vantor::filesystem::default_filesystem(),
                                                 folder.at("component"), op, error));
            // The start of the message tells a refusal from a later failure, such as notes.txt
            // missing from staging.
            EXPECT_EQ(error.rfind("refusing an operation", 0), 0u) << error;
            EXPECT_FALSE(std::filesystem::exists(folder / "component/placed.txt"));
        }
    }
}

}  // namespace
