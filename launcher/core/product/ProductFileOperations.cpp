// The installer's file operations. Each acts on the install folder joined
// with the operation's target, checked again before anything is done.

#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/ApplySolution.h"
#include "common/src/vashel/FilePlacement.h"
#include "common/src/vashel/LzmaFile.h"
#include "launcher/core/product/ProductInstaller.h"

namespace product {

using model::LaunchError;
using model::LaunchErrors;
using vantor::filesystem::path;

namespace {

// The operation with its paths relative to the product folder again.
FileOperation belowProduct(FileOperation op) {
    // op is a copy, so the caller's paths stay whole. A link is placed at its source, every other
    // kind at its destination. Dropping the first component turns "alpha/bin/tool" into
    // "bin/tool"; an empty path stays empty.
    path& placed = op.kind == FileOperationKind::Mklink ? op.source : op.destination;
    const auto& components = placed.components();
    placed = components.empty() ? path() : path(components.begin() + 1, components.end(), "");
    return op;
}

}  // namespace

LaunchError ProductInstaller::operationError(LaunchErrors kind, const path& p,
                                             const std::string& details) const {
    LaunchError error(kind);
    error.setFile(p, *mFilesystem).addDetails(details);
    return error;
}

// Returns nothing when the operation may go ahead. The path must have components, start with the
// product id, have no root, and pass the containment check once that first component is dropped;
// the test for emptiness comes first because front() needs an element. For the product id "alpha",
// "beta/bin/tool" is refused at its first component.
std::optional<LaunchError> ProductInstaller::refusedOperation(const FileOperation& op) const {
    const path& placed = op.kind == FileOperationKind::Mklink ? op.source : op.destination;
    if (!placed.components().empty() && placed.components().front() == mProductId &&
        placed.root().empty() && vashel::is_contained_operation(belowProduct(op))) {
        return std::nullopt;
    }
    LaunchError error(LaunchErrors::INTERNAL_ERROR);
    error.addDetails("Refusing an operation on " + placed.generic_string() +
                     " outside the product folder");
    return error;
}

std::optional<LaunchError> ProductInstaller::copyFile(const FileOperation& op, Counter& counter) {
    if (auto refused = refusedOperation(op)) {
        return refused;
    }
    // Only the destination is joined with the install folder; the source is used exactly as the
    // operation gives it.
    const path target = mInstallDir / op.destination;
    LOG_PLAIN(Debug) << "CopyFile(" << op.source << ", " << target
                     << (op.executable ? ", executable" : "") << ")";
    std::string error;
    if (!vashel::place_staged_file(*mFilesystem, op.source, target,
                                   {op.size, op.sha1, op.executable}, error)) {
        return operationError(LaunchErrors::CANT_COPY_FILE, target, error);
    }
    // Reached only after the file was placed, so a failed copy does not move the counter.
    counter += op.size;
    return std::nullopt;
}

std::optional<LaunchError> ProductInstaller::deleteFile(const FileOperation& op, Counter& counter) {
    if (auto refused = refusedOperation(op)) {
        return refused;
    }
    const path target = mInstallDir / op.destination;
    LOG_PLAIN(Debug) << "DeleteFile(" << target << ")";
    std::error_code ec;
    // A failed removal is returned as an error, unlike one in rmdir(), which is only logged.
    if (!mFilesystem->remove(target, ec)) {
        return operationError(LaunchErrors::CANT_DELETE_FILE, target, ec.message());
    }
    counter += op.size;
    return std::nullopt;
}

// Touches nothing on disk: whatever the operation holds, this logs it and returns an error, so the
// unnamed counter stays where it is.
std::optional<LaunchError> ProductInstaller::mklink(const FileOperation& op, Counter&) {
    const path link = mInstallDir / op.source;
    LOG_PLAIN(Debug) << "Mklink(" << link << ", " << op.destination << ")";
    // Products carry no links; a release that has one cannot be installed.
    return operationError(LaunchErrors::CANT_CREATE_SYMLINK, link,
                          std::make_error_code(std::errc::not_supported).message());
}

std::optional<LaunchError> ProductInstaller::mkdir(const FileOperation& op, Counter& counter) {
    if (auto refused = refusedOperation(op)) {
        return refused;
    }
    const path target = mInstallDir / op.destination;
    LOG_PLAIN(Debug) << "mkdir(" << target << ")";
    std::error_code ec;
    if (!mFilesystem->create_directory(target, ec)) {
        // A failed creation is accepted when a directory already stands there, so repeating the
        // operation succeeds; a plain file of that name is still an error. The status query
        // reports into its own variable, so the message below keeps the reason the creation
        // failed.
        std::error_code statusError;
        const bool exists = mFilesystem->status(target, statusError).type ==
                            vantor::filesystem::file_type::directory;
        if (!exists) {
            return operationError(LaunchErrors::CANT_CREATE_DIRECTORY, target, ec.message());
        }
    }
    counter += op.size;
    return std::nullopt;
}

std::optional<LaunchError> ProductInstaller::rmdir(const FileOperation& op, Counter& counter) {
    if (auto refused = refusedOperation(op)) {
        return refused;
    }
    const path target = mInstallDir / op.destination;
    LOG_PLAIN(Debug) << "rmdir(" << target << ")";
    std::error_code ec;
    // A directory that cannot be removed does not fail the operation: the counter moves on as if
    // it were gone, and the caller gets no error.
    if (!mFilesystem->remove_directory(target, ec)) {
        LOG_WARNING(product) << "Failed to remove directory '" << target << "'";
    }
    counter += op.size;
    return std::nullopt;
}

std::optional<LaunchError> ProductInstaller::setPermissions(const FileOperation& op,
                                                            Counter& counter) {
    if (auto refused = refusedOperation(op)) {
        return refused;
    }
    const path target = mInstallDir / op.destination;
    LOG_PLAIN(Debug) << "SetPermissions(" << target << ", "
                     << (op.executable ? "executable" : "not executable") << ")";
    std::error_code ec;
    // The flag is passed on in both states, so an operation can ask for a file to be not
    // executable as well as executable.
    if (!mFilesystem->set_executable(target, op.executable, ec)) {
        return operationError(LaunchErrors::CANT_SET_PERMISSIONS, target, ec.message());
    }
    counter += op.size;
    return std::nullopt;
}

std::optional<LaunchError> ProductInstaller::decompress(const FileOperation& op, Counter& counter) {
    if (auto refused = refusedOperation(op)) {
        return refused;
    }
    const path target = mInstallDir / op.destination;
    LOG_PLAIN(Debug) << "Decompress(" << op.source << ", " << target
                     << (op.executable ? ", executable" : "") << ")";
    std::string error;
    // The unpacked file replaces the old one only when its stream ended properly
    // and its content has the release's SHA-1.
    if (!vashel::unpack_lzma_file(*mFilesystem, op.source, target,
                                  {op.size, op.sha1, op.executable}, error,
                                  [&counter](std::uint64_t bytes) { counter += bytes; })) {
        return operationError(LaunchErrors::CANT_DECOMPRESS, target, error);
    }
    // The callback has already added the bytes reported while unpacking, so op.size is not added
    // here as in the other operations; that would count the file twice. Bytes reported before a
    // failure stay counted.
    return std::nullopt;
}

}  // namespace product
