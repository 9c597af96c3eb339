/*
 * Carries out single planned file operations inside a component folder and words them for the log.
 * Applying one refuses links first, then checks that the destination stays inside the folder, and
 * for the two kinds that bring in content also that the source is a staged download. Only after
 * that is the work passed to the file system or to the vashel functions that place and unpack
 * files. A failure comes back as false with an error code, and no state is kept between calls.
 */
#include "application/bootstrap/ComponentOperations.h"

#include "common/src/vashel/FilePlacement.h"
#include "common/src/vashel/LzmaFile.h"
#include "common/src/vashel/ReleasePlan.h"

namespace bootstrap {

using product::FileOperation;
using product::FileOperationKind;
using vantor::filesystem::path;

namespace {

// The length is tested first, so an empty name or one of 39 digits is refused before a character
// is looked at. Both letter cases pass, since only the form of the name matters here, not which
// digest it is.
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

// The constant false lets a caller set the code and leave in one return statement.
bool fail(std::error_code& ec, std::errc code) {
    ec = std::make_error_code(code);
    return false;
}

// The placement's own texts carry the system's reason; its code is told by
// the disk: too little room left for the file means the disk is full.
bool failPlacing(vantor::filesystem::base_filesystem& fs, const path& target, std::uint64_t size,
                 std::errc otherwise, std::error_code& ec) {
    std::error_code spaceError;
    const auto space = fs.space(target.parent_path(), spaceError);
    // With 3,000,000 bytes available and a file of 5,000,000 the answer is no_space_on_device;
    // with exactly 5,000,000 available it is the caller's own code. That code also stands when the
    // space query itself fails, so a guess about the disk does not hide the real failure.
    if (space && !spaceError && space->available < size) {
        return fail(ec, std::errc::no_space_on_device);
    }
    return fail(ec, otherwise);
}

}  // namespace

// The parent must equal the staging folder itself, so a digest-named file in a subfolder of it is
// refused, and so is a name such as "..", which is not 40 digits long.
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
            // A link's source is relative to the component folder, so it is joined to that folder
            // here, while the other kinds print their source as it stands.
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
    // Reached only by a value outside the listed kinds. The switch has no default, which lets a
    // compiler warn when a new kind is added without a case.
    return {};
}

bool applyOperation(vantor::filesystem::base_filesystem& fs, const FileOperation& op,
                    const path& targetFolder, const path& stagingFolder, std::error_code& ec,
                    std::string& reason) {
    // Only placing and unpacking fill in the reason, so text left from an earlier operation must
    // be cleared or it would be logged for the wrong one.
    reason.clear();
    if (op.kind == FileOperationKind::Mklink) {
        // Links are not made: the Windows program cannot make them, and a
        // release must install the same on both. Said before any check of
        // the link's target, which is no place in the folder to refuse.
        return fail(ec, std::errc::not_supported);
    }
    // This has to come before the join below: once the destination is appended to the folder,
    // nothing further down checks where the target lies.
    if (!vashel::is_contained_relative_path(op.destination)) {
        return fail(ec, std::errc::permission_denied);
    }
    const path target = targetFolder / op.destination;
    switch (op.kind) {
        case FileOperationKind::CopyFile: {
            // The source is checked separately from the destination, because it is used as given
            // and is not joined to the target folder.
            if (!isStagedFile(op.source, stagingFolder)) {
                return fail(ec, std::errc::permission_denied);
            }
            if (!vashel::place_staged_file(fs, op.source, target, {op.size, op.sha1, op.executable},
                                           reason)) {
                return failPlacing(fs, target, op.size, std::errc::io_error, ec);
            }
            return true;
        }
        case FileOperationKind::Decompress: {
            if (!isStagedFile(op.source, stagingFolder)) {
                return fail(ec, std::errc::permission_denied);
            }
            if (!vashel::unpack_lzma_file(fs, op.source, target, {op.size, op.sha1, op.executable},
                                          reason)) {
                // A failed unpacking gets a different code from the io_error of a failed copy, so
                // the two can be told apart, unless too little disk space explains the failure.
                return failPlacing(fs, target, op.size, std::errc::no_message_available, ec);
            }
            return true;
        }
        case FileOperationKind::DeleteFile:
            // This kind and the folder and permission kinds below return the file system's own
            // result and code, and leave the reason empty.
            return fs.remove(target, ec);
        case FileOperationKind::Mklink:
            return fail(ec, std::errc::not_supported);
        case FileOperationKind::Mkdir:
            return fs.create_directory(target, ec);
        case FileOperationKind::Rmdir:
            return fs.remove_directory(target, ec);
        case FileOperationKind::SetPermissions:
            return fs.set_executable(target, op.executable, ec);
    }
    return fail(ec, std::errc::invalid_argument);
}

}  // namespace bootstrap
