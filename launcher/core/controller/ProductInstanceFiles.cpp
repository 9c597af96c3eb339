// The product instance's names and paths, and its installation, repair and
// removal.

#include "common/src/utils/filesystem/file_status.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/ProductInstance.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller::tarvelund_quellmar {

using model::GameInstanceState;
using vantor::filesystem::file_type;
using vantor::filesystem::path;
using LauncherSettingsStore = ModelDataStore<model::tarvelund_quellmar::LauncherSettings>;

namespace {

// Returns a copy, so the store's accessor is open only for the length of this call. Each call
// reads afresh: two calls within one operation can see different settings.
model::tarvelund_quellmar::LauncherSettings settings() {
    LauncherSettingsStore::Accessor access;
    return access.read();
}

}  // namespace

// The setting is read again on each call, so a changed library folder changes the product's paths
// at once. Nothing here moves files that were installed under the earlier folder.
path ProductInstance::libraryDirectory() {
    const std::string library = settings().productLibraryDir;
    return library.empty() ? mProductsDir : path::from_native(library);
}

path ProductInstance::productDirectory() {
    // Without an id the join below would name no folder of the product's own, and remove() deletes
    // the folder that this returns with all its content.
    if (mProductId.empty()) {
        LOG_ERROR(product) << "Empty productID";
        return mProductsDir / "undefined";
    }
    return libraryDirectory() / mProductId;
}

path ProductInstance::stagingDirectory() {
    if (mProductId.empty()) {
        LOG_ERROR(product) << "Empty productID";
        return mCacheDir / "undefined";
    }
    const std::string library = settings().productLibraryDir;
    // Only the base depends on the setting; "cache" is appended either way. For product P that
    // gives L/cache/P.part with a library folder L, and mCacheDir/cache/P.part without one.
    const path base = library.empty() ? mCacheDir : path::from_native(library);
    return base / "cache" / (mProductId + ".part");
}

path ProductInstance::versionFilePath() {
    return productDirectory() / ".version";
}

path ProductInstance::sha1FilePath() {
    return productDirectory() / (mProductId + ".sha1");
}

path ProductInstance::executablePath() {
    return productDirectory() / mProductId / (mProductId + ".exe");
}

std::string ProductInstance::componentName(const std::string& base) {
    const auto quellmar = settings().quellmarSettings;
    // A missing settings block and an unset flag both count as false, so "game" becomes
    // "game-beta" unless useDevBuild is set to true, which gives "game-dev".
    const bool dev = quellmar && quellmar->useDevBuild.value_or(false);
    return base + (dev ? "-dev" : "-beta");
}

std::string ProductInstance::channel() {
    const auto quellmar = settings().quellmarSettings;
    // An id that is set is passed on unchecked; "release" stands in only when there is no settings
    // block or no id in it.
    if (quellmar && quellmar->channelId) {
        return *quellmar->channelId;
    }
    return "release";
}

std::optional<std::string> ProductInstance::installedVersion() {
    std::string text;
    // A failed read and an empty file both mean that no version is installed. The text is returned
    // untrimmed and install() compares it exactly, so a line end in the file would turn a repair
    // into an update.
    if (vantor::filesystem::load_file(*mFilesystem, versionFilePath(), text) || text.empty()) {
        return std::nullopt;
    }
    return text;
}

bool ProductInstance::placementInterrupted() {
    std::error_code ec;
    // The marker's own entry is examined without following a link, so a marker that is a dangling
    // link still counts. A lookup that fails with an error is answered as no interruption.
    const file_type type =
        mFilesystem
            ->symlink_status(productDirectory() / product::ProductInstaller::kPlacingMarker, ec)
            .type;
    return !ec && type != file_type::not_found && type != file_type::none;
}

bool ProductInstance::isInstalled() {
    // Only a finished installation says so: its version marker, no placement
    // that stopped half-way, and the game's executable. A SHA-1 list alone is
    // what an interrupted first installation leaves behind.
    if (!installedVersion() || placementInterrupted()) {
        return false;
    }
    // The error code needs no check of its own, because a failed lookup does not yield the type
    // regular and so means not installed.
    std::error_code ec;
    return mFilesystem->status(executablePath(), ec).type == file_type::regular;
}

// Wider than isInstalled(): a version, a placing marker, a SHA-1 list or the executable is enough
// alone. After an interrupted first installation that left only P.sha1, isInstalled() is false but
// this is true, so repair() can go on.
bool ProductInstance::hasInstallationFiles() {
    if (installedVersion() || placementInterrupted()) {
        return true;
    }
    std::error_code ec;
    const file_type listType = mFilesystem->status(sha1FilePath(), ec).type;
    if (!ec && listType != file_type::not_found && listType != file_type::none) {
        return true;
    }
    return mFilesystem->status(executablePath(), ec).type == file_type::regular;
}

// An installer already in the slot takes precedence and continues with the release it was created
// for; the fetched releases are read only when the slot is empty. Nothing here empties the slot
// again, so that is up to the caller.
ProductInstance::InstallResult ProductInstance::install() {
    if (std::shared_ptr<product::ProductInstaller> paused = installer()) {
        return continueInstaller(paused);
    }
    const auto notFound = [this]() -> InstallResult {
        LOG_BREADCRUMB(Error, product)
            << "Failed to find components to install for the product " << mProductId;
        REPORT_EVENT(Error) << "Failed to find components to install for the product";
        // Nothing could ever be installed from this information: the request
        // ends here instead of being tried again on every pass.
        return {InstallOutcome::Failed, "Failed to find components to install for the product"};
    };
    // There may be no fetch yet, and get() may only be called on a valid future. Being valid does
    // not mean being ready: get() blocks the worker until the fetch has delivered.
    if (!mFetch || !mFetch->releases.valid()) {
        return notFound();
    }
    const ReleaseMap& releases = mFetch->releases.get();
    const auto entry = releases.find(mProductId);
    if (entry == releases.end()) {
        return notFound();
    }
    const details::VersionedRelease selected = entry->second;
    const std::string version = mFetch->version.get();
    const std::optional<std::string> installed = installedVersion();
    model::DownloadIntent intent = model::DownloadIntent::Install;
    // With release "1.3", no installed version gives Install, an installed "1.3" gives Repair and
    // "1.2" gives Update. Only equality is tested, so going back to an older release is an Update
    // too.
    if (installed) {
        intent =
            *installed == version ? model::DownloadIntent::Repair : model::DownloadIntent::Update;
    }
    // The queue belongs to the owner and may be gone by now. The strong reference taken here is
    // moved into the installer.
    std::shared_ptr<vantor::net::NetQueue> queue = mNetQueue.lock();
    if (!queue) {
        LOG_BREADCRUMB(Error, product) << "The NetQueue object is no longer available";
        return {InstallOutcome::Failed, "NetQueue object is no longer available"};
    }
    auto created = std::make_shared<product::ProductInstaller>(
        intent, mProductId, mProductId, selected.release, version, mFetch->channel, mFilesystem,
        productDirectory(), stagingDirectory(), std::move(queue));
    // The installer lives in this instance and calls back only inside run().
    created->setRequestObserver(
        [this](product::ProductInstaller::State taken) { onInstallerTook(taken); });
    // Stored before it runs, because run() occupies the worker and other threads reach the
    // installer through installer() meanwhile. The observer is set earlier still, so that the
    // first request taken is reported.
    setInstaller(created);
    return continueInstaller(created);
}

// False from run() leaves the installation open, and a later pass comes back here with the same
// installer. True means it has ended, also when it failed: the outcome then stays Finished and the
// error text alone tells failure from success, so callers must look at both.
ProductInstance::InstallResult ProductInstance::continueInstaller(
    const std::shared_ptr<product::ProductInstaller>& running) {
    if (running->restsAtPause()) {
        // Paused and nothing asked since: the pass leaves the models alone.
        return {InstallOutcome::NotFinished, std::nullopt};
    }
    if (!running->run()) {
        return {InstallOutcome::NotFinished, std::nullopt};
    }
    InstallResult result;
    if (const std::optional<model::LaunchError>& failure = running->failure()) {
        result.error = failure->toString();
    }
    return result;
}

// A repair is an installation over the existing files. The version file is left in place, so
// install() picks Repair when the release is the installed one and Update when it differs.
ProductInstance::InstallResult ProductInstance::repair() {
    if (std::shared_ptr<product::ProductInstaller> paused = installer()) {
        // A repair that was paused goes on; its files are checked already.
        return continueInstaller(paused);
    }
    if (gameRuns()) {
        // Files would be replaced under the running game.
        LOG_WARNING(product) << "Not repairing " << mProductId << " while it runs";
        return {InstallOutcome::Refused, kCloseTheGameFirst};
    }
    // An interrupted placement is what a repair is for.
    if (!hasInstallationFiles()) {
        // This refusal carries no error text, unlike the one for a running game.
        return {InstallOutcome::Refused, std::nullopt};
    }
    std::error_code ec;
    const path list = sha1FilePath();
    // The list must go before install() runs, so that the new installer cannot rely on sums
    // recorded earlier.
    if (mFilesystem->exists(list, ec)) {
        mFilesystem->remove(list, ec);
    }
    return install();
}

// Gives the reason to keep the folder, or nothing when remove() may go ahead. One familiar name is
// enough: a folder with P.sha1 and "photos" is released for removal as a whole, one with only
// "photos" is refused.
std::optional<std::string> ProductInstance::refusedRemoval(const path& directory) {
    std::error_code ec;
    const file_type type = mFilesystem->symlink_status(directory, ec).type;
    if (ec || type == file_type::not_found) {
        return std::nullopt;
    }
    if (type != file_type::directory) {
        // A link here would make the removal delete whatever it points to.
        return "it is not a folder";
    }
    std::unique_ptr<vantor::filesystem::base_directory> listing =
        mFilesystem->directory_iterator(directory, ec);
    if (!listing) {
        return std::nullopt;
    }
    std::string name;
    bool empty = true;
    while (listing->next(ec, name)) {
        empty = false;
        if (name == ".version" || name == mProductId || name == mProductId + ".sha1" ||
            name == product::ProductInstaller::kPlacingMarker) {
            return std::nullopt;
        }
    }
    // Both conditions are needed: a listing that broke off before its first name also looks empty,
    // and it must end in the refusal below.
    if (empty && !ec) {
        return std::nullopt;
    }
    return "it holds no installation of the product";
}

bool ProductInstance::remove(bool removeSaveData) {
    {
        // The batch ends with this block, before the disk is touched, so it is not kept open while
        // a large folder is deleted.
        ModelChangeBatch<model::GameInstances, model::DownloadQueue> batch;
        model::GameInstances& instances = batch.write<model::GameInstances>();
        // The entry is added first so that the state below has something to be written to, even
        // for a product without one so far. The removal is published as Downloading, and a linked
        // download as Finalizing at full progress.
        model::game_instances::addProductInstance(instances, mProductId);
        model::game_instances::setStateByProductId(instances, mProductId,
                                                   GameInstanceState::Downloading);
        const model::GameInstance* instance =
            model::game_instances::findByProductId(instances, mProductId);
        if (instance && instance->downloadId) {
            model::download_queue::updateProgress(batch.write<model::DownloadQueue>(), instance,
                                                  model::DownloadState::Finalizing, 1.0, 0, 0);
        }
    }
    const path directory = productDirectory();
    if (const std::optional<std::string> refusal = refusedRemoval(directory)) {
        LOG_BREADCRUMB(Error, product) << "Failed to remove product " << mProductId
                                       << " , Error: " << directory << " was kept: " << *refusal;
        REPORT_EVENT(Error) << "Failed to remove product";
        return false;
    }
    std::error_code ec;
    // A false result without an error is no failure, so a removal that found nothing to delete
    // succeeds. After a failure, part of the folder may be gone already.
    if (!mFilesystem->remove_all(directory, ec) && ec) {
        LOG_BREADCRUMB(Error, product)
            << "Failed to remove product " << mProductId << " , Error: " << ec.message();
        REPORT_EVENT(Error) << "Failed to remove product";
        return false;
    }
    if (removeSaveData) {
        // Save data stays with the user: the game keeps no folder that the
        // launcher knows of.
        LOG_WARNING(product) << "There is no known save folder for product " << mProductId
                             << " that could be removed";
    }
    return true;
}

}  // namespace controller::tarvelund_quellmar
