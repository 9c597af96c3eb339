/*
 * Brings a component folder, or one single file, to what a release manifest lists. A component
 * update fetches and parses the manifest, scans the folder, plans the difference, checks the disk
 * space, downloads into the staging folder and then applies the planned operations one by one. No
 * planned operation touches the component folder until every download has succeeded. The
 * single-file form has no scan, plan or staging and downloads straight to its destination. Both
 * forms block on futures while transfers run, and this is what lets the download handlers refer to
 * local variables of the waiting function.
 */
#include "application/bootstrap/VashelUpdate.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include "application/bootstrap/ComponentOperations.h"
#include "application/bootstrap/DownloadHandlers.h"
#include "application/bootstrap/InstalledRelease.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/LocalScan.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/UpdateSolution.h"

namespace bootstrap {

using vantor::filesystem::path;
using vantor::net::NetRequest;

namespace {

// The files the update itself keeps in a component folder; the release
// does not list them, and they must not be planned away.
bool isUpdateBookkeeping(const path& relative) {
    // The whole relative path is compared, so only files at the top of the component folder match:
    // ".version" does, "bin/.version" does not. ".version.part" is the temporary name
    // UpdateVashelComponent writes the version through.
    const std::string name = relative.generic_string();
    return name == ".version" || name == ".version.part" || name == kReleaseRecordName ||
           name == std::string(kReleaseRecordName) + ".part";
}

// The space of the folder's disk; nothing when that cannot be had.
std::optional<vantor::filesystem::space_info> spaceOf(vantor::filesystem::base_filesystem& fs,
                                                      const path& folder) {
    std::error_code ec;
    auto space = fs.space(folder, ec);
    // Unknown space does not fail the update: hasRoomFor leaves out the test it has no figures
    // for.
    if (ec) {
        return std::nullopt;
    }
    return space;
}

// Whether the disks have room for what the plan puts there: the downloads in
// the staging folder, the placed files in the component folder (each file is
// written beside its place before it replaces the old one), both on one disk
// when the two folders report the same one.
bool hasRoomFor(vantor::filesystem::base_filesystem& fs, const vashel::update_solution& plan,
                const path& targetFolder, const path& stagingFolder) {
    std::uint64_t staged = 0;
    for (const auto& download : plan.downloads) {
        staged += download.size;
    }
    std::uint64_t placed = 0;
    for (const auto& operation : plan.operations) {
        // Only these two kinds count as bytes written to the component folder; other operations
        // add nothing to the sum.
        if (operation.kind == product::FileOperationKind::CopyFile ||
            operation.kind == product::FileOperationKind::Decompress) {
            placed += operation.size;
        }
    }
    const auto stagingSpace = spaceOf(fs, stagingFolder);
    const auto targetSpace = spaceOf(fs, targetFolder);
    // On a shared disk two separate tests could both pass although the sum does not fit: with 300
    // bytes staged, 500 placed and 700 free, each part fits alone, but the 800 together do not.
    const bool oneDisk = stagingSpace && targetSpace &&
                         stagingSpace->capacity == targetSpace->capacity &&
                         stagingSpace->available == targetSpace->available;
    const std::uint64_t neededOnTarget = oneDisk ? staged + placed : placed;
    // Falls to false only on a known shortage. Neither test returns early, so two full disks are
    // both logged.
    bool room = true;
    // Left out for one disk, because neededOnTarget already contains the staged bytes there.
    if (!oneDisk && stagingSpace && stagingSpace->available < staged) {
        LOG_BREADCRUMB(Error, update)
            << "Not enough free space for the downloads in " << stagingFolder << ": " << staged
            << " bytes needed, " << stagingSpace->available << " free";
        room = false;
    }
    if (targetSpace && targetSpace->available < neededOnTarget) {
        LOG_BREADCRUMB(Error, update)
            << "Not enough free space for the files in " << targetFolder << ": " << neededOnTarget
            << " bytes needed, " << targetSpace->available << " free";
        room = false;
    }
    return room;
}

// The body is filled only when ok is true.
struct FetchedManifest {
    bool ok = false;
    std::string body;
};

// Blocks the calling thread until the queue has finished the request, so the progress callback may
// refer to the caller's local variables. Whatever the cause of a failure, the caller sees only ok
// = false.
FetchedManifest fetchManifest(vantor::net::NetQueue& queue, const ChosenRelease& release,
                              CheckedManifestHandler::Progress progress) {
    auto handler = std::make_shared<CheckedManifestHandler>(release.manifestSha1,
                                                            std::move(progress), kDownloadRetries);
    auto request = std::make_shared<NetRequest>(release.manifestUrl);
    request->setHandler(handler);
    // The future is taken before the request is queued; the result and the handler's body are read
    // only after the wait, when the worker has finished with them.
    auto done = request->getFuture();
    queue.enqueue(request);
    done.wait();
    if (request->result.state != NetRequest::State::Succeeded) {
        return {};
    }
    return {true, std::move(handler->body)};
}

// Step 12's sum: each transfer's expected size replaces its planned one
// once known, and its received bytes count at most up to that size.
class DownloadProgress {
public:
    DownloadProgress(const std::vector<std::uint64_t>& planned, ProgressCallback callback)
        : expected_(planned.begin(), planned.end()),
          received_(planned.size(), 0),
          callback_(std::move(callback)) {}

    // Works out one percentage over all transfers and maps it to 5 to 85, leaving the ends of the
    // scale to the manifest and the file operations. With planned sizes 100 and 300, a first
    // transfer reporting 50 of 200 raises the total to 500, and 5 + 80 * 50 / 500 gives 13.
    void report(std::size_t index, std::int64_t received, std::int64_t expected) {
        double percent = -1;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (index >= expected_.size()) {
                return;
            }
            // A transfer that does not know its size reports zero or less; the planned size then
            // stays in the sum.
            if (expected > 0) {
                expected_[index] = static_cast<std::uint64_t>(expected);
            }
            // Negative counts become 0 and counts above the expected size are cut to it: 250 of
            // 200 counts as 200. So the sum of received bytes cannot exceed the total, and the
            // percentage ends at 85.
            received_[index] = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(std::max<std::int64_t>(received, 0)), expected_[index]);
            std::uint64_t total = 0;
            std::uint64_t done = 0;
            for (std::size_t i = 0; i < expected_.size(); ++i) {
                total += expected_[i];
                done += received_[i];
            }
            // When all sizes are zero there is no ratio to form, so nothing is reported.
            if (total == 0) {
                return;
            }
            percent = 5.0 + 80.0 * static_cast<double>(done) / static_cast<double>(total);
        }
        // Called after the lock is released, so a slow callback does not hold up the reports of
        // other transfers, and one that came back into report() would not deadlock.
        callback_(percent);
    }

private:
    std::mutex lock_;
    std::vector<std::uint64_t> expected_;
    std::vector<std::uint64_t> received_;
    ProgressCallback callback_;
};

}  // namespace

// Names the cache after the last part of the component folder: a target ending in "jre-x64" with
// the staging folder "work/staging" gives "work/jre-x64.sha1cache". Lying outside the staging
// folder, the cache survives the clean-up that ends a successful update.
path sha1CacheFileFor(const path& targetFolder, const path& stagingFolder) {
    return stagingFolder.parent_path() / (targetFolder.filename() + ".sha1cache");
}

// Returns true only after every planned operation was applied. A failure during the operations
// leaves those already done in place, and a failed update does not remove the staging folder.
bool updateComponentFolder(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                           const ChosenRelease& release, const path& targetFolder,
                           const path& stagingFolder, ProgressCallback progress,
                           StepTextCallback stepText, ComponentUpdateResult* result) {
    ComponentUpdateResult ignored;
    ComponentUpdateResult& outcome = result != nullptr ? *result : ignored;
    // Presumes the general cause, so that the early returns below need not set one; only the two
    // cases of missing space and the final success overwrite it.
    outcome.failure = UpdateFailure::Other;
    // Calling an empty std::function throws, so missing callbacks are replaced by ones that do
    // nothing and the steps below call them untested.
    if (!progress) {
        progress = [](double) {};
    }
    if (!stepText) {
        stepText = [](const std::string&) {};
    }
    stepText("Downloading manifest...");
    const FetchedManifest manifest =
        fetchManifest(queue, release, [&progress](std::int64_t received, std::int64_t expected) {
            // The manifest has the first 5 percent of the scale: 50 of 200 bytes gives 1.25, and
            // an unknown size shows 0.
            progress(expected > 0
                         ? 5.0 * static_cast<double>(received) / static_cast<double>(expected)
                         : 0.0);
        });
    if (!manifest.ok) {
        LOG_BREADCRUMB(Error, update) << "Could not get manifest from vashel backend.";
        return false;
    }
    const vashel::release target = vashel::parse_release(manifest.body);
    if (!target.valid) {
        LOG_BREADCRUMB(Error, update) << "Specified file is not a valid manifest or there was an "
                                         "error while reading the file.";
        return false;
    }

    stepText("Inspecting current version and preparing for update...");
    progress(-1);
    LOG_INFO(update) << "Target path: " << targetFolder;
    std::error_code ec;
    if (!fs.create_directories(targetFolder, ec)) {
        LOG_BREADCRUMB(Error, update)
            << targetFolder << " could not be created as a directory. Error: " << ec.message();
        return false;
    }
    LOG_INFO(update) << "Staging path: " << stagingFolder;
    if (!fs.create_directories(stagingFolder, ec)) {
        LOG_BREADCRUMB(Error, update)
            << stagingFolder << " could not be created as a directory. Error: " << ec.message();
        return false;
    }
    vashel::release current = vashel::scan_local_files(
        fs, targetFolder, sha1CacheFileFor(targetFolder, stagingFolder), ec);
    if (!current.valid) {
        LOG_BREADCRUMB(Error, update)
            << "Inspection of " << targetFolder << " failed. Error: " << ec.message();
        return false;
    }
    for (auto it = current.files.begin(); it != current.files.end();) {
        // erase() returns the entry after the removed one, so the iterator moves on here and not
        // in the loop's head, where it would skip an entry after each removal.
        it = isUpdateBookkeeping(it->first) ? current.files.erase(it) : std::next(it);
    }

    const vashel::update_solution plan = vashel::sync_component(stagingFolder, current, target);
    if (!plan.valid) {
        LOG_BREADCRUMB(Error, update) << "Specified file is not a valid manifest or there was an "
                                         "error while reading the file.";
        return false;
    }
    // The sizes are known only once the plan exists, and testing them before the first transfer
    // means a shortage costs no download.
    if (!hasRoomFor(fs, plan, targetFolder, stagingFolder)) {
        outcome.failure = UpdateFailure::SpaceShort;
        return false;
    }

    // These sizes, the requests and the completions all share the index of plan.downloads. The
    // handler passes that index back to report(), so the order must stay the same in all of them.
    std::vector<std::uint64_t> plannedSizes;
    for (const auto& download : plan.downloads) {
        plannedSizes.push_back(download.size);
    }
    DownloadProgress downloadProgress(plannedSizes, progress);
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> completions;
    // All requests are built before any is queued. A refused entry can therefore return at once,
    // as no transfer is running yet that refers to downloadProgress.
    for (std::size_t i = 0; i < plan.downloads.size(); ++i) {
        const auto& download = plan.downloads[i];
        if (!isStagedFile(download.stagingPath, stagingFolder) ||
            download.kind == vashel::DownloadKind::Unknown) {
            LOG_BREADCRUMB(Error, update)
                << "Could not construct download object for " << download.url;
            return false;
        }
        auto request = std::make_shared<NetRequest>(download.url);
        request->setHandler(std::make_shared<VashelDownloadHandler>(
            fs, download.kind, download.downloadSha1, download.sha1, download.stagingPath, i,
            [&downloadProgress](std::size_t index, std::int64_t received, std::int64_t expected) {
                downloadProgress.report(index, received, expected);
            },
            kDownloadRetries));
        completions.push_back(request->getFuture());
        requests.push_back(std::move(request));
    }

    stepText("Downloading update files...");
    for (const auto& request : requests) {
        queue.enqueue(request);
    }
    bool allDownloaded = true;
    // Waits for every request even after one has failed. The handlers hold a reference to
    // downloadProgress on this stack frame, which an early return would leave dangling under
    // running transfers. Every failed download is also logged this way, not just the first.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        completions[i].wait();
        if (requests[i]->result.state != NetRequest::State::Succeeded) {
            LOG_BREADCRUMB(Error, update) << "Download of " << requests[i]->url << " failed.";
            allDownloaded = false;
        }
    }
    if (!allDownloaded) {
        LOG_ERROR(update) << "Some downloads failed, update will not proceed.";
        return false;
    }

    stepText("Updating...");
    const std::size_t count = plan.operations.size();
    // Operations run strictly in the plan's order, and the first failure ends the update without
    // trying the rest.
    for (std::size_t i = 0; i < count; ++i) {
        const product::FileOperation& operation = plan.operations[i];
        const std::string description = describeOperation(operation, targetFolder);
        // An empty description marks an operation that cannot be handled, and it is refused before
        // anything is applied for it.
        if (description.empty()) {
            LOG_BREADCRUMB(Error, update)
                << "Unhandled update operation: " << static_cast<int>(operation.kind)
                << ". This is a bug!";
            return false;
        }
        LOG_INFO(update) << description;
        std::string reason;
        if (!applyOperation(fs, operation, targetFolder, stagingFolder, ec, reason)) {
            LOG_BREADCRUMB(Error, update)
                << "Update failed for: " << operation.destination.generic_string()
                << ", Error: " << (reason.empty() ? ec.message() : reason);
            // The earlier room check is only a forecast: other programs may fill the disk
            // meanwhile, and unknown space was let through. A disk that runs full here gets the
            // same cause as a shortage found beforehand.
            if (ec == std::errc::no_space_on_device) {
                outcome.failure = UpdateFailure::SpaceShort;
            }
            return false;
        }
        const double share = static_cast<double>(i) / static_cast<double>(count);
        progress(85.0 + 0.15 * (100.0 * share + share));
    }
    std::cout << "OK\n" << std::flush;

    stepText("Cleaning up...");
    progress(-1);
    // All files are in place by now, so a staging folder that cannot be removed is logged and does
    // not turn the success into a failure.
    if (!fs.remove_all(stagingFolder, ec)) {
        LOG_INFO(update) << "Failed to clean up the staging folder... we will proceed anyway, "
                            "because this is not critical.";
    }
    outcome.failure = UpdateFailure::None;
    // Handed out only on success, so the caller records a manifest only for a folder that was
    // really brought to it.
    outcome.manifestText = manifest.body;
    return true;
}

// Looks the file up in the release's manifest and downloads it directly to the destination,
// without comparing it with what is there. The manifest has the first 10 percent of the scale and
// the file the other 90.
bool updateSingleFile(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                      const ChosenRelease& release, const std::string& fileInRelease,
                      const path& destination, ProgressCallback progress,
                      StepTextCallback stepText) {
    if (!progress) {
        progress = [](double) {};
    }
    if (!stepText) {
        stepText = [](const std::string&) {};
    }
    stepText("Downloading manifest");
    const FetchedManifest manifest =
        fetchManifest(queue, release, [&progress](std::int64_t received, std::int64_t expected) {
            if (expected > 0) {
                // Capped at 10, so a transfer that delivers more than announced does not run into
                // the file's share: 50 of 200 bytes gives 2.5, and 250 of 200 gives 10.
                progress(received >= expected ? 10.0
                                              : 10.0 * static_cast<double>(received) /
                                                    static_cast<double>(expected));
            } else {
                progress(0);
            }
        });
    if (!manifest.ok) {
        LOG_BREADCRUMB(Error, update) << "Could not get manifest from vashel backend.\n";
        return false;
    }
    const vashel::release target = vashel::parse_release(manifest.body);
    if (!target.valid) {
        LOG_BREADCRUMB(Error, update) << "Specified file is not a valid manifest or there was an "
                                         "error while reading the file.\n";
        return false;
    }
    const auto file = target.files.find(path::parseComponents(fileInRelease));
    if (file == target.files.end()) {
        LOG_BREADCRUMB(Error, update)
            << "The manifest does not contain the requested file (" << fileInRelease << ").\n";
        return false;
    }
    // The manifest is read in two steps: the file's name leads to its SHA-1, and that digest is
    // the key under which its sources are listed.
    const auto sources = target.downloads.find(file->second.sha1);
    if (sources == target.downloads.end() || sources->second.empty()) {
        LOG_BREADCRUMB(Error, update) << "The manifest does not contain any usable source of "
                                         "requested file ("
                                      << fileInRelease << ").\n";
        return false;
    }
    // Only the first source is considered, and the test above guarantees that there is one. If it
    // is not a download, the call fails without looking at the others.
    const vashel::download_source& source = *sources->second.begin();
    if (source.origin != vashel::kManifestOrigin) {
        LOG_BREADCRUMB(Error, update)
            << "The source for the requested file (" << fileInRelease << ") is not a download.\n";
        return false;
    }
    progress(10);
    stepText("Downloading " + fileInRelease);
    // Checked by the digest of what arrives and, for a compressed source, of
    // what it unpacks to, which is what the file receives; then by its size.
    auto request = std::make_shared<NetRequest>(source.url);
    // The destination stands where a component update passes a staging path. The reference to
    // progress stays valid because this function waits for the request before it returns.
    request->setHandler(std::make_shared<VashelDownloadHandler>(
        fs, source.kind, source.sha1, file->second.sha1, destination, 0,
        [&progress](std::size_t, std::int64_t received, std::int64_t expected) {
            // Half of the file received gives 10 + 90 * 0.5 = 55; while the size is unknown the
            // bar rests at 10.
            progress(expected > 0 ? 10.0 + 90.0 * static_cast<double>(received) /
                                               static_cast<double>(expected)
                                  : 10.0);
        },
        kDownloadRetries, StagedForm::Unpacked));
    auto done = request->getFuture();
    queue.enqueue(request);
    done.wait();
    std::error_code ec;
    // The size is compared only after a successful transfer. A mismatch changes the state to
    // Failed, so that it leaves through the same error exit as a failed download.
    if (request->result.state == NetRequest::State::Succeeded &&
        fs.file_size(destination, ec) != file->second.size) {
        LOG_BREADCRUMB(Error, update) << "The requested file (" << fileInRelease
                                      << ") does not have the size the manifest gives.";
        request->result.state = NetRequest::State::Failed;
    }
    if (request->result.state != NetRequest::State::Succeeded) {
        LOG_BREADCRUMB(Error, update) << "The requested file (" << fileInRelease
                                      << ") has failed to download to " << destination << "\n";
        return false;
    }
    return true;
}

// Connects the update to the window and marks the folder afterwards. The version file is written
// after all file operations, so an update that fails before that point leaves an existing version
// file as it was.
bool UpdateVashelComponent(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                           const ChosenRelease& release, const std::string& displayName,
                           const path& targetFolder, const path& stagingFolder,
                           ProgressWindow& window, UpdateFailure* failure) {
    window.show();
    window.setProgress(0);
    window.setStatusText("Updating " + displayName + "...");
    window.setDetailText("");
    LOG_INFO(update) << "Vashel update in folder " << targetFolder << " from source "
                     << release.manifestUrl << " to version " << release.versionName
                     << " will run now.";
    ComponentUpdateResult result;
    const bool updated = updateComponentFolder(
        queue, fs, release, targetFolder, stagingFolder,
        [&window](double percent) { applyProgress(window, percent); },
        [&window](const std::string& text) { window.setDetailText(text); }, &result);
    // Copied before the early return below, so that a failed update still passes on its cause.
    if (failure != nullptr) {
        *failure = result.failure;
    }
    if (!updated) {
        return false;
    }
    std::error_code recordError;
    if (!recordInstalledRelease(fs, targetFolder, result.manifestText, recordError)) {
        // Only the check at the next start goes without it.
        LOG_WARNING(update) << "The release record of " << targetFolder
                            << " could not be written: " << recordError.message();
    }
    const path versionFile = targetFolder / ".version";
    LOG_INFO(update) << "Vashel update succeeded, writing version file to: " << versionFile << " !";
    std::error_code ec;
    // The suffix must match the ".version.part" name in isUpdateBookkeeping; otherwise a temporary
    // left by an interrupted write would enter the next plan as a file the release does not list.
    if (!fs.write_file_atomic(versionFile, release.versionName, ec,
                              {.temporary_suffix = ".part"})) {
        LOG_BREADCRUMB(Error, update) << "Error writing component version to: " << versionFile
                                      << ", Error message: " << ec.message();
        return false;
    }
    return true;
}

}  // namespace bootstrap
