// The product instance's construction, requests and state machine.

#include "launcher/core/controller/ProductInstance.h"

#include <thread>

#include "common/src/reflection/Reflection.h"
#include "common/src/utils/buildinfo/BuildInfo.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller::tarvelund_quellmar {

using model::ProductState;
using vantor::filesystem::path;

namespace {

constexpr auto kPassPause = std::chrono::milliseconds(100);
constexpr auto kInfoRefreshInterval = std::chrono::seconds(120);

// The two states in which a ProductInstaller does the work. changeState() then accepts only pause,
// resume and cancel, and runPass() may stay in the state for many passes.
bool installs(ProductState state) {
    return state == ProductState::InstallProduct || state == ProductState::RepairProduct;
}

std::string supersededBy(ProductState state) {
    return error_texts::supersededBy(std::string(reflection::enumToString(state)));
}

// The request that an installer's step stands for; NoAction for the steps
// that no caller asks for.
ProductState requestOf(product::ProductInstaller::State step) {
    switch (step) {
        case product::ProductInstaller::State::Pause:
            return ProductState::PauseInstall;
        case product::ProductInstaller::State::Resume:
            return ProductState::ResumeInstall;
        case product::ProductInstaller::State::Cancel:
            return ProductState::CancelInstall;
        default:
            return ProductState::NoAction;
    }
}

MethodResult<void> resultOf(const std::optional<std::string>& error) {
    return error ? MethodResult<void>::failure(*error) : MethodResult<void>::success();
}

// The product's game instance goes, and a download it still has ends with
// it: nothing else would take that download out of the running ones.
void removeGameInstance(const std::string& productId) {
    ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
    model::GameInstances& instances = batch.write<model::GameInstances>();
    // The instance is looked up first because it alone knows the download's id; it is removed only
    // after the queue has been updated.
    const model::GameInstance* instance =
        model::game_instances::findByProductId(instances, productId);
    if (instance && instance->downloadId) {
        model::DownloadQueue& queue = batch.write<model::DownloadQueue>();
        model::download_queue::markCompleted(queue, *instance->downloadId);
        queue.pool[*instance->downloadId].state = model::DownloadState::Succeeded;
    }
    model::game_instances::removeByProductId(instances, productId);
}

}  // namespace

// Products and cache go below the app directory named by the system info, or below the work
// directory when that is empty: with the app directory "/opt/app" the products are in
// "/opt/app/products".
ProductFolders productFolders(const path& workDirectory) {
    ProductFolders folders{workDirectory / "products", workDirectory / "cache"};
    std::string appDir;
    {
        ModelDataStore<model::SystemInfo>::Accessor systemInfo;
        appDir = systemInfo.read().appDir;
    }
    if (appDir.empty()) {
        LOG_WARNING(product) << "App dir is empty, reverting to work dir";
        return folders;
    }
    const path app = path::from_native(appDir);
    return {app / "products", app / "cache"};
}

void publishDefaultLibraryFolder(const path& productsDir) {
    ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
    // Only an empty setting is filled, so a library folder that is already set stays, and write()
    // is not called without need.
    if (settings.read().productLibraryDir.empty()) {
        settings.write().productLibraryDir = productsDir.nativeString();
    }
}

std::shared_ptr<ProductInstance> ProductInstance::create(
    vantor::filesystem::base_filesystem* filesystem, const path& workDirectory,
    std::weak_ptr<vantor::net::NetQueue> netQueue, std::uint64_t deviceId,
    vashel::SelectionStrategy strategy, std::string productId, ProductSources sources) {
    std::shared_ptr<ProductInstance> instance(
        new ProductInstance(filesystem, workDirectory, std::move(netQueue), deviceId, strategy,
                            std::move(productId), std::move(sources)));
    // The fetch starts only once the object is complete, because its callbacks hold a plain
    // pointer to it.
    instance->startFetch();
    return instance;
}

ProductInstance::ProductInstance(vantor::filesystem::base_filesystem* filesystem,
                                 const path& workDirectory,
                                 std::weak_ptr<vantor::net::NetQueue> netQueue,
                                 std::uint64_t deviceId, vashel::SelectionStrategy strategy,
                                 std::string productId, ProductSources sources)
    : mFilesystem(filesystem),
      mNetQueue(std::move(netQueue)),
      mDeviceId(deviceId),
      mStrategy(strategy),
      mProductId(std::move(productId)),
      mSources(std::move(sources)),
      mNextInfoUpdate(std::chrono::steady_clock::now()) {
    // An empty address in the sources means the manifest address built into the launcher.
    if (mSources.productsUrl.empty()) {
        mSources.productsUrl = buildinfo::buildInfo().productsManifestUrl;
    }
    const ProductFolders folders = productFolders(workDirectory);
    mProductsDir = folders.products;
    mCacheDir = folders.cache;
    publishDefaultLibraryFolder(mProductsDir);
    LOG_INFO(product) << "Product installation dir is " << mProductsDir;
    publishState(mState.load());
}

ProductInstance::~ProductInstance() {
    // The fetch's callback refers to this instance: it must end first.
    mFetch.reset();
    if (std::shared_ptr<product::ProductInstaller> running = installer()) {
        running->pause();
    }
}

void ProductInstance::startFetch() {
    FetchParameters parameters;
    parameters.productId = mProductId;
    parameters.channel = channel();
    parameters.platform = platform();
    // Keeps the lower 32 bits of the device id, so the bucket is the same for a device each time:
    // 0x100000005 gives 5.
    parameters.bucket = static_cast<std::uint32_t>(mDeviceId & 0xffffffffu);
    parameters.strategy = mStrategy;
    parameters.netQueue = mNetQueue;
    parameters.productsUrl = mSources.productsUrl;
    // Both callbacks capture this without owning it, which is why the destructor ends the fetch
    // before anything else.
    parameters.componentName = [this] { return componentName(mProductId); };
    parameters.onFetched = [this](const ReleaseMap& releases) { updatePendingUpdate(releases); };
    mFetch = std::make_unique<ManifestFetcher>(std::move(parameters));
}

// Hands out a shared copy made under the lock, so the installer stays alive for the caller even if
// the worker drops it through setInstaller() a moment later.
std::shared_ptr<product::ProductInstaller> ProductInstance::installer() {
    std::lock_guard<std::mutex> guard(mInstallerLock);
    return mInstaller;
}

void ProductInstance::setInstaller(std::shared_ptr<product::ProductInstaller> installer) {
    std::lock_guard<std::mutex> guard(mInstallerLock);
    mInstaller = std::move(installer);
}

// Asks for a state and returns a handle that is completed when the request has been carried out,
// replaced or has failed. No handle means that the request was refused and nothing was recorded.
// While an installation runs, requests go to the installer; otherwise they wait in the single slot
// mRequestedState until runPass() takes them.
std::optional<ProductInstance::Completion> ProductInstance::changeState(ProductState requested) {
    const bool installerRequest = requested == ProductState::PauseInstall ||
                                  requested == ProductState::ResumeInstall ||
                                  requested == ProductState::CancelInstall;
    std::lock_guard<std::mutex> guard(mStateLock);
    if (installs(mState.load())) {
        std::shared_ptr<product::ProductInstaller> running = installer();
        if (!running) {
            LOG_WARNING(product) << "There is no product installer and therefore none of the valid "
                                    "state changes can be made. This call should not be made now.";
            return std::nullopt;
        }
        if (!installerRequest) {
            LOG_WARNING(product) << "Illegal state change. Trying to interrupt InstallProduct "
                                    "state with something else than pause, resume or cancel.";
            return std::nullopt;
        }
        // Still under mStateLock, so the worker cannot drop the installer or end its requests
        // between the check and the hand-over.
        return handToInstaller(requested, running);
    }
    // Registered before the request is published, so that the worker cannot
    // leave the requested state before the handle exists.
    auto found = mCompletions.find(requested);
    // A second request for the same state takes over the entry; the first caller is told that it
    // was superseded.
    if (found != mCompletions.end()) {
        found->second.set_value(MethodResult<void>::failure(error_texts::kRequestSuperseded));
        mCompletions.erase(found);
    }
    Completion completion = mCompletions[requested].get_future();
    if (requested == ProductState::NoAction) {
        // Writing it would empty the slot: a request waiting there would be
        // lost without an answer.
        return completion;
    }
    // The slot holds one request. If LaunchProduct is still waiting when RemoveProduct arrives,
    // the launch is overwritten and its handle fails with a text that names RemoveProduct.
    const ProductState replaced = mRequestedState.exchange(requested);
    if (replaced != ProductState::NoAction && replaced != requested) {
        // The worker never takes the replaced request, so it never enters
        // that state and would never answer it.
        auto waiting = mCompletions.find(replaced);
        if (waiting != mCompletions.end()) {
            waiting->second.set_value(MethodResult<void>::failure(supersededBy(requested)));
            mCompletions.erase(waiting);
        }
    }
    return completion;
}

// Called with mStateLock held. pause(), resume() and cancel() each return the step that was still
// waiting in the installer, which tells whose handle has to be answered as replaced.
std::optional<ProductInstance::Completion> ProductInstance::handToInstaller(
    ProductState requested, const std::shared_ptr<product::ProductInstaller>& running) {
    InstallerRequest request{requested, {}};
    Completion completion = request.promise.get_future();
    using Step = product::ProductInstaller::State;
    // Idle stands for "nothing was waiting": requestOf() turns it into NoAction, which matches no
    // recorded request.
    Step waiting = Step::Idle;
    switch (requested) {
        case ProductState::PauseInstall:
            waiting = running->pause();
            break;
        case ProductState::ResumeInstall:
            waiting = running->resume();
            break;
        default:
            waiting = running->cancel();
            break;
    }
    // The installer holds one request: one that it had not taken yet is
    // answered now, as the one-slot request is.
    const ProductState replaced = requestOf(waiting);
    // Searched from the newest, because an older request of the same kind may already be taken by
    // the installer and merely not reported yet; that one must keep its handle for
    // onInstallerTook().
    for (auto it = mInstallerRequests.rbegin(); it != mInstallerRequests.rend(); ++it) {
        if (it->state == replaced) {
            it->promise.set_value(MethodResult<void>::failure(
                replaced == requested ? std::string(error_texts::kRequestSuperseded)
                                      : supersededBy(requested)));
            // A reverse iterator's base() lies one element further on, so the step to next(it) is
            // needed to erase the matched element itself.
            mInstallerRequests.erase(std::next(it).base());
            break;
        }
    }
    // Recorded after the search, so that a repeated pause is not mistaken for the one it replaces.
    mInstallerRequests.push_back(std::move(request));
    return completion;
}

// Completes the handle of a request once the installer has really taken it. It waits for
// mStateLock, which changeState() holds until the request is recorded, so the request cannot be
// missed. For the same reason it must not be called on the same thread from inside pause(),
// resume() or cancel(): the mutex is not recursive.
void ProductInstance::onInstallerTook(product::ProductInstaller::State taken) {
    const ProductState state = requestOf(taken);
    if (state == ProductState::NoAction) {
        return;
    }
    std::lock_guard<std::mutex> guard(mStateLock);
    // The oldest match is the one taken; newer ones of the same kind are still waiting.
    for (auto it = mInstallerRequests.begin(); it != mInstallerRequests.end(); ++it) {
        if (it->state == state) {
            // A failing step cancels too; only a cancel that was asked for
            // makes the ended installation rest instead of refreshing.
            mCancelTaken = mCancelTaken || state == ProductState::CancelInstall;
            it->promise.set_value(MethodResult<void>::success());
            mInstallerRequests.erase(it);
            return;
        }
    }
}

void ProductInstance::endInstallerRequests() {
    // Called with mStateLock held, once the installation has ended.
    for (InstallerRequest& request : mInstallerRequests) {
        request.promise.set_value(MethodResult<void>::failure(error_texts::kInstallationEnded));
    }
    // Cleared only after each promise has its value: destroying one without a value would make the
    // caller's get() throw.
    mInstallerRequests.clear();
}

void ProductInstance::publishState(ProductState state) {
    ModelDataStore<model::ProductInfo>::Accessor info;
    auto product = info.read().products.find(mProductId);
    // Compared through read() first, so that an unchanged state is not written. A product missing
    // from the model is left out, where operator[] alone would have created an empty entry.
    if (product != info.read().products.end() && product->second.state != state) {
        info.write().products[mProductId].state = state;
    }
}

bool ProductInstance::gameRuns() {
    std::lock_guard<std::mutex> guard(mProcessLock);
    return mProcess != nullptr;
}

void ProductInstance::cancelFetches() {
    // The fetcher is made at creation and kept until destruction.
    if (mFetch) {
        mFetch->cancel();
    }
}

void ProductInstance::stop() {
    // Set before the fetch and the installer are interrupted, so that a pass which returns because
    // of them already finds the flag and processState() ends.
    mStopping = true;
    cancelFetches();
    if (std::shared_ptr<product::ProductInstaller> running = installer()) {
        running->pause();
    }
}

// Runs at least one pass, even in Idle, since it is an Idle pass that picks up a waiting request
// or a due refresh. It then continues until the machine rests or stop() is called; a stop between
// passes leaves the state where it was.
void ProductInstance::processState() {
    do {
        runPass();
    } while (mState.load() != ProductState::Idle && !mStopping.load());
}

// One step of the state machine: does the work of the current state without holding mStateLock,
// then settles the next state and answers the caller under it. A state that sets no next one leads
// to Idle.
void ProductInstance::runPass() {
    const ProductState current = mState.load();
    ProductState next = ProductState::Idle;
    std::optional<std::string> error;
    // The installation of this pass has ended: its installer goes.
    bool installationEnded = false;
    switch (current) {
        case ProductState::Idle: {
            const auto now = std::chrono::steady_clock::now();
            // The time starts at construction, so the first idle passes already refresh; after
            // that a refresh falls due every 120 seconds.
            if (now > mNextInfoUpdate) {
                mNextInfoUpdate = now + kInfoRefreshInterval;
                next = ProductState::UpdateProductInfo;
            }
            break;
        }
        case ProductState::UpdateProductInfo:
            if (!updateInfo()) {
                error = error_texts::kUpdatingInfoFailed;
            }
            break;
        case ProductState::InstallProduct:
        case ProductState::RepairProduct: {
            const InstallResult result =
                current == ProductState::InstallProduct ? install() : repair();
            switch (result.outcome) {
                case InstallOutcome::Finished:
                    installationEnded = true;
                    // A cancelled installation rests; a finished one refreshes.
                    next = mCancelTaken ? ProductState::Idle : ProductState::UpdateProductInfo;
                    removeGameInstance(mProductId);
                    break;
                // Staying in the same state keeps the installer and leaves the caller's handle
                // open; the next pass calls install() or repair() again.
                case InstallOutcome::NotFinished:
                    next = current;
                    break;
                case InstallOutcome::Failed:
                    installationEnded = true;
                    next = ProductState::Idle;
                    break;
                // Unlike a failure this does not count as an ended installation, so the installer
                // and its requests are left alone.
                case InstallOutcome::Refused:
                    next = ProductState::Idle;
                    break;
            }
            error = result.error;
            break;
        }
        case ProductState::PauseInstall:
        case ProductState::ResumeInstall:
        case ProductState::CancelInstall:
        case ProductState::NoAction:
            LOG_WARNING(product) << "State is currently not in use in this particular part of the "
                                    "code";
            break;
        case ProductState::LaunchProduct:
            error = launch();
            // An empty error means that the launch succeeded; only then is the game instance shown
            // as running.
            if (!error) {
                ModelDataStore<model::GameInstances>::Accessor instances;
                model::game_instances::setStateByProductId(instances.write(), mProductId,
                                                           model::GameInstanceState::Running);
            }
            break;
        case ProductState::RemoveProduct:
            if (gameRuns()) {
                // The folder is the running game's: it stays, and so does the
                // game's instance.
                LOG_WARNING(product) << "Not removing " << mProductId << " while it runs";
                error = kCloseTheGameFirst;
                break;
            }
            if (!remove(false)) {
                error = error_texts::kRemoveFailed;
            }
            // Taken after a failed removal as well: the refresh then finds out what is still
            // installed, while the caller gets the error.
            next = ProductState::UpdateProductInfo;
            removeGameInstance(mProductId);
            break;
    }

    {
        std::lock_guard<std::mutex> guard(mStateLock);
        if (installationEnded) {
            // Together with the state change, so that a pause or cancel either
            // reaches the installer before this or sees that it has gone.
            setInstaller(nullptr);
            mCancelTaken = false;
            endInstallerRequests();
        }
        // An installation that goes on keeps a request that slipped in before
        // it started for when it ends.
        if (!(installs(current) && next == current)) {
            // A waiting request beats the state computed above: one for RemoveProduct that came in
            // during a launch is entered directly instead of Idle. If it asks for the state just
            // worked on, next equals current, so that state runs again and the newer handle is
            // answered after the second run.
            const ProductState pending = mRequestedState.exchange(ProductState::NoAction);
            if (pending != ProductState::NoAction) {
                next = pending;
            }
        }
        // The handle is answered on leaving the state, with this pass's error or success, and in
        // the same locked section as the change, so changeState() sees either both or neither.
        if (next != current) {
            auto found = mCompletions.find(current);
            if (found != mCompletions.end()) {
                found->second.set_value(resultOf(error));
                mCompletions.erase(found);
            }
            mState = next;
        }
    }
    // Published after mStateLock is released, so the model store is not entered while it is held.
    if (next != current) {
        publishState(next);
    }
    // Spaces out the polling of a running installation, and also delays a new request by up to
    // this long.
    std::this_thread::sleep_for(kPassPause);
}

bool ProductInstance::updateInfo() {
    if (!mFetch) {
        return false;
    }
    mFetch->refresh();
    {
        // Determined before the accessor is opened, which keeps the check outside the store's
        // lock.
        const bool installed = isInstalled();
        ModelDataStore<model::ProductInfo>::Accessor info;
        if (info.read().products.count(mProductId) != 0) {
            info.write().products[mProductId].isInstalled = installed;
        }
    }
    // Success is judged by the fetcher's releases, so an empty set counts as a failed update.
    return !mFetch->releases.get().empty();
}

// Receives each fetched release map and works out whether this product has an update waiting. The
// model is opened twice: briefly to see whether the work is needed at all, then again to store the
// result.
void ProductInstance::updatePendingUpdate(const ReleaseMap& releases) {
    const auto entry = releases.find(mProductId);
    {
        ModelDataStore<model::ProductInfo>::Accessor info;
        model::ProductInfo& products = info.write();
        auto product = products.products.find(mProductId);
        if (product == products.products.end()) {
            return;
        }
        // Without a release for this product there is nothing to update to, so an earlier offer is
        // withdrawn.
        if (entry == releases.end()) {
            product->second.pendingUpdate.reset();
            return;
        }
    }
    const path directory = productDirectory();
    // The installation is inspected with the store closed, so other users of the model do not wait
    // for the file system.
    const product::InstallationSummary summary = product::ProductInstaller::inspectInstallation(
        entry->second.release, *mFilesystem, directory / mProductId,
        directory / (mProductId + ".sha1"), stagingDirectory());
    const std::optional<std::string> installed = installedVersion();
    ModelDataStore<model::ProductInfo>::Accessor info;
    model::ProductInfo& products = info.write();
    // Looked up afresh, because the product may have been removed from the model during the
    // inspection and the earlier iterator must not be used again.
    auto product = products.products.find(mProductId);
    if (product == products.products.end()) {
        return;
    }
    // Only bytes to add make an update; files that merely could be removed do not.
    if (static_cast<std::int64_t>(summary.bytesToAdd) <= 0) {
        product->second.pendingUpdate.reset();
    } else {
        // The size is the net change on disk and may be negative: 100 bytes to add and 400 to
        // remove give -300. Both counts are made signed before subtracting so that this does not
        // wrap round. The last argument is true when the installed version already equals the
        // release, that is, when content is missing rather than outdated.
        product->second.pendingUpdate =
            makePendingUpdate(static_cast<std::int64_t>(summary.bytesToAdd) -
                                  static_cast<std::int64_t>(summary.bytesToRemove),
                              installed && *installed == entry->second.version);
    }
}

}  // namespace controller::tarvelund_quellmar
