/*
 * Copies a staged file into a temporary beside its destination, hashing as it goes, and commits it
 * only once size and SHA-1 match. place_staged_file opens both ends, copyVerified fills the
 * temporary and asks matches_expected, and commit_into_place sets the permission and renames. A
 * failed step sets error and skips those after it, apart from closing the source.
 */
#include "common/src/vashel/FilePlacement.h"

#include "common/src/vashel/Sha1.h"

namespace vashel {

using vantor::filesystem::file_handle;
using vantor::filesystem::path;

namespace {

constexpr std::size_t kCopyChunkSize = 65536;

// Copies source into the open target while hashing it; false with error set
// when a read or write fails or the content is not the expected one.
bool copyVerified(vantor::filesystem::base_filesystem& fs, file_handle source,
                  vantor::filesystem::atomic_file& target, const ExpectedContent& expected,
                  std::string& error) {
    Sha1 digest;
    std::uint64_t copied = 0;
    std::string chunk;
    std::error_code ec;
    for (;;) {
        if (!fs.read_file(source, chunk, kCopyChunkSize, ec)) {
            error = "cannot read the staged file: " + ec.message();
            return false;
        }
        // A successful read of nothing marks the end of the file.
        if (chunk.empty()) {
            break;
        }
        copied += chunk.size();
        // Stops an oversized file early: with 100000 bytes expected, a second full chunk brings
        // copied to 131072 and is neither hashed nor written. A file that is too short is found
        // after the loop.
        if (expected.size && copied > *expected.size) {
            error = "staged file is larger than the expected " + std::to_string(*expected.size) +
                    " bytes";
            return false;
        }
        digest.update(chunk);
        if (!target.write(chunk, ec)) {
            error = "cannot write the new file: " + ec.message();
            return false;
        }
    }
    return matches_expected(expected, copied, digest, "staged file", error);
}

}  // namespace

bool matches_expected(const ExpectedContent& expected, std::uint64_t size, Sha1& digest,
                      const char* what, std::string& error) {
    if (expected.size && size != *expected.size) {
        error = std::string(what) + " has " + std::to_string(size) +
                " bytes instead of the expected " + std::to_string(*expected.size);
        return false;
    }
    // The comparison is exact, letter case included; an empty expected digest accepts any content.
    if (const std::string actual = digest.hexDigest();
        !expected.sha1.empty() && actual != expected.sha1) {
        error = std::string(what) + " has SHA-1 " + actual + " instead of " + expected.sha1;
        return false;
    }
    return true;
}

bool commit_into_place(vantor::filesystem::base_filesystem& fs,
                       vantor::filesystem::atomic_file& file, bool executable, std::string& error) {
    std::error_code ec;
    // Set while the file still has its temporary name, so that it does not appear in place with
    // the wrong permission.
    if (!fs.set_executable(file.temporary(), executable, ec)) {
        error = "cannot set the permission of the new file: " + ec.message();
        file.discard();
        return false;
    }
    if (!file.commit(ec)) {
        error = "cannot move the new file into place: " + ec.message();
        return false;
    }
    return true;
}

bool place_staged_file(vantor::filesystem::base_filesystem& fs, const path& staged,
                       const path& destination, const ExpectedContent& expected,
                       std::string& error) {
    error.clear();
    std::error_code ec;
    file_handle source = fs.open_file(staged, "rb", ec);
    if (!source) {
        error = "cannot open the staged file: " + ec.message();
        return false;
    }
    vantor::filesystem::atomic_file target(fs, destination, {.temporary_suffix = ".placing"});
    bool placed = false;
    if (!target.open(ec)) {
        error = "cannot create the new file: " + ec.message();
    } else {
        // The && keeps unverified content from being committed; target then goes out of scope
        // without a commit.
        placed = copyVerified(fs, source, target, expected, error) &&
                 commit_into_place(fs, target, expected.executable, error);
    }
    // The content was checked as it was read, so a failed close of the source does not change the
    // result.
    std::error_code closeError;
    fs.close_file(source, closeError);
    return placed;
}

}  // namespace vashel
