#include "application/bootstrap/ComponentOperations.h"

#include "application/platform/ExecutableBits.h"
#include "common/src/vashel/FileDigest.h"
#include "common/src/vashel/LzmaFile.h"
#include "common/src/vashel/ReleasePlan.h"

namespace bootstrap {

using product::FileOperation;
using product::FileOperationKind;
using vantor::filesystem::path;

namespace {

// Beside the target, in the same folder, so the last step is a rename.
path partFile(const path& target) {
    return path(target.generic_string() + ".part");
}

bool isHexDigest(const std::string& text) {
    if (text.size() != 40) {
        return false;
    }
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

bool fail(std::error_code& ec, std::errc code) {
    ec = std::make_error_code(code);
    return false;
}

// The part file is checked, marked and moved into place; on any failure it
// is removed and the target stays as it was.
bool placePart(vantor::filesystem::base_filesystem& fs, const FileOperation& operation,
               const path& part, const path& target, std::error_code& ec) {
    std::error_code ignored;
    const auto placed = vashel::sha1_of_file(fs, part);
    if (!placed || (!operation.sha1.empty() && *placed != operation.sha1)) {
        fs.remove(part, ignored);
        return fail(ec, std::errc::io_error);
    }
    if (!setExecutable(part, operation.executable, ec) || !fs.rename(part, target, ec)) {
        fs.remove(part, ignored);
        return false;
    }
    return true;
}

}  // namespace

bool isStagedFile(const path& source, const path& stagingFolder) {
    return source.parent_path() == stagingFolder && isHexDigest(source.filename());
}

std::string describeOperation(const FileOperation& op, const path& targetFolder) {
    const std::string executable = op.executable ? ", executable" : "";
    switch (op.kind) {
        case FileOperationKind::CopyFile:
            return "CopyFile(" + op.source.native() + ", " + op.destination.generic_string() +
                   executable + ")";
        case FileOperationKind::DeleteFile:
            return "DeleteFile(" + op.destination.generic_string() + ")";
        case FileOperationKind::Mklink:
            return "Mklink(" + (targetFolder / op.source).native() + ", " +
                   op.destination.generic_string() + ")";
        case FileOperationKind::Mkdir:
            return "Mkdir(" + op.destination.generic_string() + ")";
        case FileOperationKind::Rmdir:
            return "Rmdir(" + op.destination.generic_string() + ")";
        case FileOperationKind::SetPermissions:
            return "SetPermissions(" + op.destination.generic_string() + ", " +
                   (op.executable ? "executable" : "not executable") + ")";
        case FileOperationKind::Decompress:
            return "Decompress(" + op.source.native() + ", " + op.destination.generic_string() +
                   executable + ")";
    }
    return {};
}

bool applyOperation(vantor::filesystem::base_filesystem& fs, const FileOperation& op,
                    const path& targetFolder, const path& stagingFolder, std::error_code& ec) {
    if (!vashel::is_contained_relative_path(op.destination)) {
        return fail(ec, std::errc::permission_denied);
    }
    const path target = targetFolder / op.destination;
    switch (op.kind) {
        case FileOperationKind::CopyFile: {
            if (!isStagedFile(op.source, stagingFolder)) {
                return fail(ec, std::errc::permission_denied);
            }
            const path part = partFile(target);
            if (!fs.copy_file(op.source, part, true, ec)) {
                return false;
            }
            return placePart(fs, op, part, target, ec);
        }
        case FileOperationKind::Decompress: {
            if (!isStagedFile(op.source, stagingFolder)) {
                return fail(ec, std::errc::permission_denied);
            }
            const path part = partFile(target);
            std::string reason;
            if (!vashel::unpack_lzma_file(fs, op.source, part, {op.size, op.sha1}, reason)) {
                return fail(ec, std::errc::no_message_available);
            }
            return placePart(fs, op, part, target, ec);
        }
        case FileOperationKind::DeleteFile:
            return fs.remove(target, ec);
        case FileOperationKind::Mklink:
            if (!vashel::is_contained_relative_path(op.source)) {
                return fail(ec, std::errc::permission_denied);
            }
            // Links are not made: the Windows program cannot make them, and a
            // release must install the same on both.
            return fail(ec, std::errc::not_supported);
        case FileOperationKind::Mkdir:
            return fs.create_directory(target, ec);
        case FileOperationKind::Rmdir:
            return fs.remove_directory(target, ec);
        case FileOperationKind::SetPermissions:
            return setExecutable(target, op.executable, ec);
    }
    return fail(ec, std::errc::invalid_argument);
}

}  // namespace bootstrap
