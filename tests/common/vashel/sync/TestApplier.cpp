/*
 * Carries out a solution's operations on a component folder, standing in for the installer in
 * tests. applyOperations walks the list and hands each entry to apply, which switches on its kind
 * and makes one file system call or one unpacking. A failure comes back as false and ends the
 * walk, and whatever was already done stays in the folder. Order matters because nothing here
 * creates missing parents or empties folders first: a folder's Mkdir has to come before the files
 * inside it, and its Rmdir after their deletion.
 */
#include "tests/common/vashel/sync/TestApplier.h"

#include <filesystem>

#include "common/src/vashel/FileDigest.h"
#include "common/src/vashel/LzmaFile.h"

namespace vashel_test {

using product::FileOperationKind;
using vantor::filesystem::path;

namespace {

bool apply(vantor::filesystem::base_filesystem& fs, const path& folder,
           const product::FileOperation& op, std::string& error) {
    std::error_code ec;
    const path target = folder / op.destination;
    switch (op.kind) {
        case FileOperationKind::CopyFile: {
            if (!fs.copy_file(op.source, target, true, ec)) {
                error = "copy failed: " + ec.message();
                return false;
            }
            // The digest is taken from the written target, not from the source, so a damaged
            // source and a bad write are both noticed. A target that cannot be read gives no
            // digest and counts as different.
            const auto sha1 = vashel::sha1_of_file(fs, target);
            if (!sha1 || *sha1 != op.sha1) {
                error = "copied content differs for " + op.destination.generic_string();
                return false;
            }
            return true;
        }
        case FileOperationKind::Decompress:
            return vashel::unpack_lzma_file(fs, op.source, target, {op.size, op.sha1}, error);
        case FileOperationKind::DeleteFile:
            if (!fs.remove(target, ec)) {
                error = "delete failed: " + ec.message();
                return false;
            }
            return true;
        case FileOperationKind::Mkdir:
            if (!fs.create_directory(target, ec)) {
                error = "mkdir failed: " + ec.message();
                return false;
            }
            return true;
        case FileOperationKind::Rmdir:
            if (!fs.remove_directory(target, ec)) {
                error = "rmdir failed: " + ec.message();
                return false;
            }
            return true;
        case FileOperationKind::Mklink:
            // Here the roles turn round: op.source is the place inside the folder, while
            // op.destination is passed on unchanged, without the folder in front, so a relative
            // link text stays relative.
            if (!fs.create_symlink(op.destination, folder / op.source, ec)) {
                error = "link failed: " + ec.message();
                return false;
            }
            return true;
        case FileOperationKind::SetPermissions: {
            using std::filesystem::perms;
            // Add and remove touch just the three execute bits, so the read and write bits stay as
            // they were.
            std::filesystem::permissions(target.native(),
                                         perms::owner_exec | perms::group_exec | perms::others_exec,
                                         op.executable ? std::filesystem::perm_options::add
                                                       : std::filesystem::perm_options::remove,
                                         ec);
            return !ec;
        }
    }
    // Every case above returns, so this is reached only by a kind that has no case.
    error = "unknown operation";
    return false;
}

}  // namespace

bool applyOperations(vantor::filesystem::base_filesystem& fs, const path& componentFolder,
                     const vashel::update_solution& solution, std::string& error) {
    for (const product::FileOperation& op : solution.operations) {
        if (!apply(fs, componentFolder, op, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace vashel_test
