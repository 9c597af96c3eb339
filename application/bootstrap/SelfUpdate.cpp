/*
 * Replaces the bootstrap's own program in two halves. UpdateBootstrap downloads the new file under
 * a temporary name, writes out the built-in updater and starts it with both names; the swap itself
 * happens in that other process. removeSelfUpdateLeftovers belongs to a later start and clears the
 * files such a swap, or an attempt that broke off, left behind.
 */
#include "application/bootstrap/SelfUpdate.h"

#include "application/bootstrap/VashelUpdate.h"
#include "application/updater_blob/UpdaterBlob.h"
#include "common/src/utils/launchplatform/PlatformNames.h"
#include "common/src/utils/launchplatform/ProcessStart.h"
#include "common/src/utils/logging/Log.h"

namespace bootstrap {

using vantor::filesystem::path;

namespace {

// The whole program or nothing: written beside its place, checked by its
// size, marked executable and renamed in, so a truncated updater is never
// started.
bool writeUpdater(vantor::filesystem::base_filesystem& fs, const path& file, std::error_code& ec) {
    const std::string_view program = updaterProgram();
    // An empty built-in program is reported as a missing file, so nothing is written.
    if (program.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    if (!fs.write_file_atomic(file, program, ec)) {
        return false;
    }
    // If the size was read but is wrong, say 300 bytes on disk for a program of 500, ec is still
    // clear and gets io_error, so that the caller's log has a reason. The executable bit is set
    // only after this check.
    if (fs.file_size(file, ec) != program.size()) {
        if (!ec) {
            ec = std::make_error_code(std::errc::io_error);
        }
        return false;
    }
    return fs.set_executable(file, true, ec);
}

}  // namespace

// Each step returns false at the first failure and leaves the files already written in place; the
// running program's own file is not touched here.
bool UpdateBootstrap(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                     const ChosenRelease& release, ProgressWindow& window,
                     const BootstrapContext& context) {
    window.show();
    window.setProgress(0);
    window.setStatusText("Updating launcher bootstrap...");
    window.setDetailText("");
    const std::string fileInRelease(bootstrapReleaseFileName());
    window.setDetailText("Downloading " + fileInRelease);

    const std::string currentName = context.executableName.generic_string();
    // For a program named "app" the download is "app.tmp", one of the names
    // removeSelfUpdateLeftovers looks for; change the suffix in both places.
    const path downloaded(currentName + ".tmp");
    std::error_code ec;
    // The download comes first in the condition, so the executable bit is set only on a file that
    // arrived.
    if (!updateSingleFile(
            queue, fs, release, fileInRelease, downloaded,
            [&window](double percent) { applyProgress(window, percent); },
            [&window](const std::string& text) { window.setDetailText(text); }) ||
        !fs.set_executable(downloaded, true, ec)) {
        REPORT_EVENT(Error) << "Failed to update bootstrap";
        return false;
    }

    window.setDetailText("Unpacking update installer...");
    const path tools("tools");
    if (!fs.create_directories(tools, ec)) {
        LOG_BREADCRUMB(Error, update)
            << "Failed to create directory for the native updater: " << tools.generic_string();
        return false;
    }
    const path updater = tools / std::string(updaterFileName());
    if (!writeUpdater(fs, updater, ec)) {
        LOG_ERROR(update) << "Failed to write the native updater " << updater.generic_string()
                          << ": " << ec.message();
        return false;
    }

    // The updater gets its arguments by position: the file to replace, the new file, then the
    // forwarded arguments. It starts in the current folder, so relative names mean the same files
    // to both processes.
    std::vector<std::string> arguments{currentName, downloaded.generic_string()};
    for (std::string& forwarded : forwardedArguments(context)) {
        arguments.push_back(std::move(forwarded));
    }
    window.setDetailText("Running update installer...");
    return startProcess(updater, arguments, path::from_native("."), false);
}

void removeSelfUpdateLeftovers(vantor::filesystem::base_filesystem& fs,
                               const BootstrapContext& context) {
    const std::string name = context.executableName.generic_string();
    for (const char* suffix : {".tmp", ".backup", ".backup.tmp"}) {
        const path leftover = context.applicationFolder / (name + suffix);
        std::error_code ec;
        // The status is that of the entry itself, not of a link's target, so links, folders and
        // missing names are passed over and only regular files are removed.
        if (fs.symlink_status(leftover, ec).type != vantor::filesystem::file_type::regular) {
            continue;
        }
        if (fs.remove_file(leftover, ec)) {
            LOG_INFO(update) << "Removed " << leftover << " left by the last self-update";
        } else {
            // A failed removal is only logged, and the next suffix is still tried.
            LOG_WARNING(update) << "Could not remove " << leftover
                                << " left by the last self-update: " << ec.message();
        }
    }
}

}  // namespace bootstrap
