// A copy or unpack operation takes its content only from a download of the
// staging folder: a file directly in that folder, named by its digest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "application/bootstrap/ComponentOperations.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/support/TempFolder.h"

namespace bootstrap {
namespace {

using test_support::TempFolder;

// The first row meets all conditions and each later row breaks exactly one, so a refusal there can
// be traced to that condition. The two operation kinds are then tried with every refused source.
TEST(StagedSources, EachConditionAloneIsRefused) {
    TempFolder folder;
    auto& fs = vantor::filesystem::default_bootstrap_filesystem();
    const auto staging = folder.at("staging");
    // Forty hexadecimal digits, the length of a SHA-1 in text form; the short row below has 39.
    const std::string digest(40, 'a');
    const struct {
        const char* name;
        std::string source;  // relative to the test folder
        bool staged;
    } cases[] = {
        {"a digest in the staging folder", "staging/" + digest, true},
        {"in the staging folder, not named by a digest", "staging/notes.txt", false},
        {"named by a digest, outside the staging folder", digest, false},
        {"named by a digest, below the staging folder", "staging/sub/" + digest, false},
        {"a name one digit short", "staging/" + digest.substr(1), false},
        {"a name that is not hexadecimal", "staging/" + std::string(40, 'g'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(c.source, "content");
        EXPECT_EQ(isStagedFile(folder.at(c.source), staging), c.staged);
        // The accepted row tests only isStagedFile; the operations below are expected to fail.
        if (c.staged) {
            continue;
        }
        for (const auto kind :
             {product::FileOperationKind::CopyFile, product::FileOperationKind::Decompress}) {
            product::FileOperation op;
            op.kind = kind;
            op.source = folder.at(c.source);
            op.destination = "placed";
            op.sha1 = digest;
            // "content" is 7 bytes long, so the size gives no reason to refuse the operation.
            op.size = 7;
            std::error_code ec;
            std::string reason;
            EXPECT_FALSE(applyOperation(fs, op, folder.at("game"), staging, ec, reason));
            // The exact code matters: a failure for another reason, such as a digest mismatch,
            // would not show that the source's place or name was refused.
            EXPECT_EQ(ec, std::errc::permission_denied) << ec.message();
            EXPECT_FALSE(std::filesystem::exists(folder / "game/placed"));
        }
        // A refused operation must not move, change or remove its source either.
        EXPECT_EQ(folder.read(c.source), "content");
    }
}

}  // namespace
}  // namespace bootstrap
