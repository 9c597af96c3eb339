// The product instance's construction, requests and state machine.

#include "launcher/core/controller/ProductInstance.h"

#include <thread>

#include "common/src/utils/buildinfo/BuildInfo.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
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

MethodResult<void> resultOf(const std::optional<std::string>& error) {
    return error ? MethodResult<void>::failure(*error) : MethodResult<void>::success();
}

void removeGameInstance(const std::string& productId) {
    ModelDataStore<model::GameInstances>::Accessor instances;
    model::game_instances::removeByProductId(instances.write(), productId);
}

}  // namespace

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
    if (mSources.productsUrl.empty()) {
        mSources.productsUrl = buildinfo::buildInfo().productsManifestUrl;
    }
    const ProductFolders folders = productFolders(workDirectory);
    mProductsDir = folders.products;
    mCacheDir = folders.cache;
    publishDefaultLibraryFolder(mProductsDir);
    LOG_INFO(product) << "Product installation dir is " << mProductsDir;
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
    parameters.bucket = static_cast<std::uint32_t>(mDeviceId & 0xffffffffu);
    parameters.strategy = mStrategy;
    parameters.netQueue = mNetQueue;
    parameters.productsUrl = mSources.productsUrl;
    parameters.componentName = [this] { return componentName(mProductId); };
    parameters.onFetched = [this](const ReleaseMap& releases) { updatePendingUpdate(releases); };
    mFetch = std::make_unique<ManifestFetcher>(std::move(parameters));
}

std::shared_ptr<product::ProductInstaller> ProductInstance::installer() {
    std::lock_guard<std::mutex> guard(mInstallerLock);
    return mInstaller;
}

void ProductInstance::setInstaller(std::shared_ptr<product::ProductInstaller> installer) {
    std::lock_guard<std::mutex> guard(mInstallerLock);
    mInstaller = std::move(installer);
}

std::optional<ProductInstance::Completion> ProductInstance::changeState(ProductState requested) {
    if (mState.load() == ProductState::InstallProduct) {
        return handToInstaller(requested);
    }
    Completion completion;
    {
        // Registered before the request is published, so that the worker
        // cannot leave the requested state before the handle exists.
        std::lock_guard<std::mutex> guard(mStateLock);
        auto found = mCompletions.find(requested);
        if (found != mCompletions.end()) {
            found->second.set_value(MethodResult<void>::failure("Failed"));
            mCompletions.erase(found);
        }
        completion = mCompletions[requested].get_future();
    }
    mRequestedState = requested;
    return completion;
}

std::optional<ProductInstance::Completion> ProductInstance::handToInstaller(
    ProductState requested) {
    std::shared_ptr<product::ProductInstaller> running = installer();
    if (!running) {
        LOG_WARNING(product) << "There is no product installer and therefore none of the valid "
                                "state changes can be made. This call should not be made now.";
        return std::nullopt;
    }
    if (requested != ProductState::PauseInstall && requested != ProductState::ResumeInstall &&
        requested != ProductState::CancelInstall) {
        LOG_WARNING(product) << "Illegal state change. Trying to interrupt InstallProduct state "
                                "with something else than pause, resume or cancel.";
        return std::nullopt;
    }
    Completion completion;
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        InstallerRequest request;
        request.runsBefore = mInstallerRuns;
        completion = request.promise.get_future();
        mInstallerRequests.push_back(std::move(request));
    }
    switch (requested) {
        case ProductState::PauseInstall:
            running->pause();
            break;
        case ProductState::ResumeInstall:
            running->resume();
            break;
        default:
            // The state stays InstallProduct until the installer has cleaned
            // up; only then does the instance go idle.
            mCancelRequested = true;
            running->cancel();
            break;
    }
    mRequestedState = ProductState::InstallProduct;
    return completion;
}

void ProductInstance::completeInstallerRequests(bool all) {
    std::lock_guard<std::mutex> guard(mStateLock);
    auto taken = mInstallerRequests.begin();
    for (auto it = mInstallerRequests.begin(); it != mInstallerRequests.end(); ++it) {
        if (all || it->runsBefore < mInstallerRuns) {
            it->promise.set_value(MethodResult<void>::success());
        } else {
            *taken++ = std::move(*it);
        }
    }
    mInstallerRequests.erase(taken, mInstallerRequests.end());
}

void ProductInstance::completeState(ProductState left, const std::optional<std::string>& error) {
    std::lock_guard<std::mutex> guard(mStateLock);
    auto found = mCompletions.find(left);
    if (found != mCompletions.end()) {
        found->second.set_value(resultOf(error));
        mCompletions.erase(found);
    }
}

void ProductInstance::cancelFetches() {
    // The fetcher is made at creation and kept until destruction.
    if (mFetch) {
        mFetch->cancel();
    }
}

void ProductInstance::stop() {
    mStopping = true;
    cancelFetches();
    if (std::shared_ptr<product::ProductInstaller> running = installer()) {
        running->pause();
    }
}

void ProductInstance::processState() {
    do {
        runPass();
    } while (mState.load() != ProductState::Idle && !mStopping.load());
}

void ProductInstance::runPass() {
    const ProductState current = mState.load();
    ProductState next = ProductState::Idle;
    std::optional<std::string> error;
    switch (current) {
        case ProductState::Idle: {
            const auto now = std::chrono::steady_clock::now();
            if (now > mNextInfoUpdate) {
                mNextInfoUpdate = now + kInfoRefreshInterval;
                next = ProductState::UpdateProductInfo;
            }
            break;
        }
        case ProductState::UpdateProductInfo:
            if (!updateInfo()) {
                error = "UpdatingInfo error";
            }
            break;
        case ProductState::InstallProduct: {
            const InstallResult result = install();
            switch (result.outcome) {
                case InstallOutcome::Finished:
                    setInstaller(nullptr);
                    next = ProductState::UpdateProductInfo;
                    if (mCancelRequested.exchange(false)) {
                        // The cancel left InstallProduct requested to keep the
                        // installer running until it had cleaned up; taken now,
                        // that request would start the installation again.
                        ProductState leftOver = ProductState::InstallProduct;
                        mRequestedState.compare_exchange_strong(leftOver, ProductState::NoAction);
                        next = ProductState::Idle;
                    }
                    removeGameInstance(mProductId);
                    completeInstallerRequests(true);
                    break;
                case InstallOutcome::NotFinished:
                    next = ProductState::InstallProduct;
                    break;
                case InstallOutcome::Failed:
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
            if (!error) {
                ModelDataStore<model::GameInstances>::Accessor instances;
                model::game_instances::setStateByProductId(instances.write(), mProductId,
                                                           model::GameInstanceState::Running);
            }
            break;
        case ProductState::RepairProduct: {
            const InstallResult result = repair();
            if (result.outcome == InstallOutcome::Finished) {
                setInstaller(nullptr);
                next = ProductState::UpdateProductInfo;
                removeGameInstance(mProductId);
            }
            error = result.error;
            break;
        }
        case ProductState::RemoveProduct:
            if (!remove(false)) {
                error = "RemoveProduct error";
            }
            next = ProductState::UpdateProductInfo;
            removeGameInstance(mProductId);
            break;
    }

    ProductState pending = mRequestedState.load();
    if (pending != ProductState::NoAction &&
        mRequestedState.compare_exchange_strong(pending, ProductState::NoAction)) {
        next = pending;
    }
    if (next != current) {
        std::lock_guard<std::mutex> guard(mStateLock);
        auto found = mCompletions.find(current);
        if (found != mCompletions.end()) {
            found->second.set_value(resultOf(error));
            mCompletions.erase(found);
        }
        mState = next;
    }
    std::this_thread::sleep_for(kPassPause);
}

bool ProductInstance::updateInfo() {
    if (!mFetch) {
        return false;
    }
    mFetch->refresh();
    {
        const bool installed = isInstalled();
        ModelDataStore<model::ProductInfo>::Accessor info;
        if (info.read().products.count(mProductId) != 0) {
            info.write().products[mProductId].isInstalled = installed;
        }
    }
    return !mFetch->releases.get().empty();
}

void ProductInstance::updatePendingUpdate(const ReleaseMap& releases) {
    const auto entry = releases.find(mProductId);
    {
        ModelDataStore<model::ProductInfo>::Accessor info;
        model::ProductInfo& products = info.write();
        auto product = products.products.find(mProductId);
        if (product == products.products.end()) {
            return;
        }
        if (entry == releases.end()) {
            product->second.pendingUpdate.reset();
            return;
        }
    }
    const path directory = productDirectory();
    const product::InstallationSummary summary = product::ProductInstaller::inspectInstallation(
        entry->second.release, *mFilesystem, directory / mProductId,
        directory / (mProductId + ".sha1"), stagingDirectory());
    const std::optional<std::string> installed = installedVersion();
    ModelDataStore<model::ProductInfo>::Accessor info;
    model::ProductInfo& products = info.write();
    auto product = products.products.find(mProductId);
    if (product == products.products.end()) {
        return;
    }
    if (static_cast<std::int64_t>(summary.bytesToAdd) <= 0) {
        product->second.pendingUpdate.reset();
    } else {
        product->second.pendingUpdate =
            makePendingUpdate(static_cast<std::int64_t>(summary.bytesToAdd) -
                                  static_cast<std::int64_t>(summary.bytesToRemove),
                              installed && *installed == entry->second.version);
    }
}

}  // namespace controller::tarvelund_quellmar
