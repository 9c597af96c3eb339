/*
 * Turns each operation of a solution into one filesystem call or one verified file placement.
 * apply_solution walks the list and stops at the first failure, leaving earlier operations in
 * effect; apply_operation runs is_contained_operation before it builds or touches a path.
 */
#include "common/src/vashel/ApplySolution.h"

#include "common/src/vashel/FilePlacement.h"
#include "common/src/vashel/LzmaFile.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/Sha1.h"

namespace vashel {

using ::product::FileOperation;
using ::product::FileOperationKind;
using vantor::filesystem::path;

namespace {

// Returns false so that a call can be written as success || failWith(...) and still yield the
// outcome.
bool failWith(std::string& error, const std::string& what, const std::error_code& ec) {
    error = what + ": " + ec.message();
    return false;
}

}  // namespace

bool is_contained_operation(const FileOperation& op) {
    switch (op.kind) {
        // A link's source is the place where it is created and its destination is the text it
        // points to, so both are needed to judge the target.
        case FileOperationKind::Mklink:
            return is_contained_relative_path(op.source) &&
                   is_contained_link_target(op.source, op.destination);
        // The staged file must be named by a digest. The expected sha1 must be well formed too,
        // since ExpectedContent treats an empty one as unchecked.
        case FileOperationKind::CopyFile:
        case FileOperationKind::Decompress:
            return is_contained_relative_path(op.destination) &&
                   is_sha1_hex(op.source.filename()) && is_sha1_hex(op.sha1);
        default:
            return is_contained_relative_path(op.destination);
    }
}

bool apply_operation(vantor::filesystem::base_filesystem& fs, const path& componentFolder,
                     const FileOperation& op, std::string& error) {
    error.clear();
    if (!is_contained_operation(op)) {
        error = "refusing an operation on " + op.destination.generic_string() +
                " outside the component folder";
        return false;
    }
    std::error_code ec;
    const path target = componentFolder / op.destination;
    switch (op.kind) {
        case FileOperationKind::CopyFile:
            return place_staged_file(fs, op.source, target, {op.size, op.sha1, op.executable},
                                     error);
        case FileOperationKind::Decompress:
            return unpack_lzma_file(fs, op.source, target, {op.size, op.sha1, op.executable},
                                    error);
        case FileOperationKind::DeleteFile:
            return fs.remove(target, ec) || failWith(error, "cannot delete", ec);
        case FileOperationKind::Mkdir:
            return fs.create_directory(target, ec) ||
                   failWith(error, "cannot create the directory", ec);
        case FileOperationKind::Rmdir:
            return fs.remove_directory(target, ec) ||
                   failWith(error, "cannot remove the directory", ec);
        // The link text is passed as it stands, not joined to the folder: source lib/a and
        // destination b make lib/a point to b beside it.
        case FileOperationKind::Mklink:
            return fs.create_symlink(op.destination, componentFolder / op.source, ec) ||
                   failWith(error, "cannot create the link", ec);
        case FileOperationKind::SetPermissions:
            return fs.set_executable(target, op.executable, ec) ||
                   failWith(error, "cannot set the permission", ec);
    }
    // Every case above returns, so only a kind value outside them gets here.
    error = "unknown operation";
    return false;
}

bool apply_solution(vantor::filesystem::base_filesystem& fs, const path& componentFolder,
                    const update_solution& solution, std::string& error) {
    for (const FileOperation& op : solution.operations) {
        if (!apply_operation(fs, componentFolder, op, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace vashel
