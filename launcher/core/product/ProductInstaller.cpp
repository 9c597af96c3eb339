/*
 * Works out what separates a product folder on disk from a release. Both planning paths scan the
 * local files and hand the result to vashel::sync_component. The static inspectInstallation then
 * reduces the solution to byte counts, while prepareWork stores it as the installer's plan. That
 * plan is shared state: performDownloads() drains mPlannedDownloads and install() walks
 * mFileOperations, so prepareWork has to succeed before either has work to do. Failures come back
 * as LaunchError values, which run() records.
 */
#include "launcher/core/product/ProductInstaller.h"

#include <numeric>

#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/ApplySolution.h"
#include "common/src/vashel/LocalScan.h"

namespace product {

using model::LaunchError;
using model::LaunchErrors;
using vantor::filesystem::path;

namespace {

// The weights are relative shares, since stepSpan() divides by their sum. With this one the sum is
// 0.27 + 0.40 + 0.31 + 0.02 = 1.00; with the fresh install value it is 0.75.
constexpr float kPrepareWeight = 0.27f;
constexpr float kPrepareWeightFreshInstall = 0.02f;

// Links, directories and permission changes count for nothing. Deleting 100 bytes, copying 300 and
// decompressing 50 gives 100 to remove and 350 to add.
InstallationSummary summarize(const vashel::update_solution& solution) {
    InstallationSummary summary;
    for (const FileOperation& op : solution.operations) {
        switch (op.kind) {
            case FileOperationKind::DeleteFile:
                summary.bytesToRemove += op.size;
                break;
            case FileOperationKind::CopyFile:
            case FileOperationKind::Decompress:
                summary.bytesToAdd += op.size;
                break;
            default:
                break;
        }
    }
    return summary;
}

}  // namespace

// Stores its arguments and touches neither the disk nor the model stores. The weights are keyed by
// the numeric State value because stepSpan() compares keys to find the steps that come before a
// given one.
ProductInstaller::ProductInstaller(model::DownloadIntent intent, std::string name,
                                   std::string productId, vashel::release release,
                                   std::string targetVersion, std::string /*channel*/,
                                   vantor::filesystem::base_filesystem* filesystem, path installDir,
                                   path stagingDir, std::shared_ptr<vantor::net::NetQueue> netQueue)
    : mPhaseWeights{{static_cast<std::int32_t>(State::Prepare), kPrepareWeight},
                    {static_cast<std::int32_t>(State::Download), 0.40f},
                    {static_cast<std::int32_t>(State::Install), 0.31f},
                    {static_cast<std::int32_t>(State::Finalize), 0.02f},
                    {static_cast<std::int32_t>(State::Finished), 0.0f}},
      mProductId(std::move(productId)),
      mRelease(std::move(release)),
      mIntent(intent),
      mName(std::move(name)),
      mTargetVersion(std::move(targetVersion)),
      mFilesystem(filesystem),
      mInstallDir(std::move(installDir)),
      mStagingDir(std::move(stagingDir)),
      mNetQueue(std::move(netQueue)),
      mLastProgressReport(std::chrono::steady_clock::now()) {}

ProductInstaller::~ProductInstaller() = default;

InstallationSummary ProductInstaller::inspectInstallation(
    const vashel::release& release, vantor::filesystem::base_filesystem& filesystem,
    const path& productDir, const path& cacheFile, const path& stagingDir) {
    vashel::release local;
    std::error_code ec;
    // With an empty path or no product folder, local stays a default release, so the comparison
    // runs against nothing installed.
    if (!productDir.empty() && !cacheFile.empty() && filesystem.exists(productDir, ec)) {
        LOG_INFO(product) << "Inspecting files in " << productDir;
        local = vashel::scan_local_files(filesystem, productDir, cacheFile, ec);
    }
    const vashel::update_solution solution = vashel::sync_component(stagingDir, local, release);
    // An invalid solution gives zero in both fields, the same answer as a release that changes
    // nothing; the log line is what tells them apart.
    if (!solution.valid) {
        LOG_WARNING(product) << "Failed to generate a valid product update solution";
        return {};
    }
    LOG_DEBUG(product) << solution.downloads.size() << " downloads operations";
    return summarize(solution);
}

// Tries the swap once, where request() retries. If another request lands between the load and the
// exchange, that one stands and mKeepRunning is left alone.
void ProductInstaller::requestCancelFromStep() {
    State seen = mRequestedState.load();
    if (seen != State::Cancel && mRequestedState.compare_exchange_strong(seen, State::Cancel)) {
        mKeepRunning = false;
    }
}

// Scans, compares, checks, and only then stores. Neither mPlannedDownloads nor mFileOperations
// changes before the last check has passed, so a failed call leaves the previous plan as it was.
std::optional<LaunchError> ProductInstaller::prepareWork() {
    LOG_DEBUG(product) << "Preparing work";
    std::error_code ec;
    for (const path& folder : {mInstallDir, mStagingDir}) {
        if (!mFilesystem->create_directories(folder, ec)) {
            requestCancelFromStep();
            LaunchError error(LaunchErrors::CANT_CREATE_DIRECTORY);
            error.setFile(folder, *mFilesystem).addDetails(ec.message());
            return error;
        }
    }
    // On this path the file operations and both byte totals also stay as the earlier run left
    // them. An installation stopped after its last download has an empty queue and is planned anew
    // below.
    if (!mPlannedDownloads.empty()) {
        // A resumed installation carries on with the downloads left over.
        return std::nullopt;
    }
    reportProgress(0.0, true);

    const path productDir = mInstallDir / mProductId;
    const path cacheFile = mInstallDir / (mProductId + ".sha1");
    vashel::release local;
    // Without a product folder there is nothing to scan, so Prepare gets a smaller share of the
    // bar: it ends at 0.02 / 0.75, about 0.03, instead of 0.27.
    if (!mFilesystem->exists(productDir, ec)) {
        mPhaseWeights[static_cast<std::int32_t>(State::Prepare)] = kPrepareWeightFreshInstall;
    } else {
        LOG_INFO(product) << "Inspecting files in " << productDir;
        local = vashel::scan_local_files(*mFilesystem, productDir, cacheFile, ec);
        // A scan can fail through ec or by returning an invalid release. Either one ends the step,
        // because a plan made from a partly read folder would not match what is on disk.
        if (ec || !local.valid) {
            LaunchError error(LaunchErrors::INTERNAL_ERROR);
            error.addDetails("Something went wrong when inspecting existing installation\n" +
                             (ec ? ec.message() : std::string("the folder could not be read")));
            return error;
        }
    }
    const vashel::update_solution solution = vashel::sync_component(mStagingDir, local, mRelease);
    if (!solution.valid) {
        LaunchError error(LaunchErrors::INTERNAL_ERROR);
        error.addDetails("Something went wrong when determining what work to perform");
        return error;
    }
    // Checked while the paths are still relative to the product folder, before the prefix is added
    // below. One operation that reaches outside rejects the whole plan.
    for (const FileOperation& op : solution.operations) {
        if (!vashel::is_contained_operation(op)) {
            LaunchError error(LaunchErrors::INTERNAL_ERROR);
            error.addDetails("Refusing an operation on " + op.destination.generic_string() +
                             " outside the product folder");
            return error;
        }
    }
    // The plan works inside the product folder, which a first install lacks.
    if (!mFilesystem->create_directories(productDir, ec)) {
        requestCancelFromStep();
        LaunchError error(LaunchErrors::CANT_CREATE_DIRECTORY);
        error.setFile(productDir, *mFilesystem).addDetails(ec.message());
        return error;
    }
    // The queue is empty here because of the early return above, so this amounts to an assignment.
    // performDownloads() takes from the back, so the last planned download starts first.
    mPlannedDownloads.insert(mPlannedDownloads.end(), solution.downloads.begin(),
                             solution.downloads.end());
    // A new plan replaces what an earlier, interrupted run had planned: its
    // operations were made against a folder that has changed since.
    mFileOperations.clear();
    const path product(mProductId);
    // Makes the paths relative to the install folder, which is what install() joins them to. For
    // product "p", a destination "bin/a" becomes "p/bin/a". A Mklink gets the prefix on its source
    // instead, and its destination stays as planned.
    for (FileOperation op : solution.operations) {
        if (op.kind == FileOperationKind::Mklink) {
            op.source = product / op.source;
        } else {
            op.destination = product / op.destination;
        }
        mFileOperations.push_back(std::move(op));
    }
    LOG_DEBUG(product) << mPlannedDownloads.size() << " downloads and " << mFileOperations.size()
                       << " file operations";
    mDownloadedBytes = 0;
    // The std::uint64_t start value sets the type of the sum; a plain 0 would add up in int and
    // overflow on large downloads. Both counters are set together, so they describe the same plan.
    mTotalDownloadBytes = std::accumulate(
        mPlannedDownloads.begin(), mPlannedDownloads.end(), std::uint64_t{0},
        [](std::uint64_t sum, const PlannedDownload& download) { return sum + download.size; });
    return std::nullopt;
}

}  // namespace product
