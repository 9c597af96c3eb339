/*
 * Builds the registry of products and keeps one worker thread stepping through their state
 * machines. Construction works out the folders, publishes each product in the shared model,
 * creates an instance for those not marked "local" and only then starts the worker, so the
 * instance map can be read without a lock. A request is looked up by product id and handed to its
 * instance, which may answer with a completion to wait on. Stopping has a fixed order: abort
 * fetches, request pauses, wait for them, stop the instances, then end and join the worker.
 */
#include "launcher/core/controller/ProductManager.h"

#include <algorithm>

#include "common/src/utils/logging/Log.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller::tarvelund_quellmar {

ProductManager::ProductManager(vantor::filesystem::base_filesystem* filesystem,
                               const vantor::filesystem::path& workDirectory,
                               std::weak_ptr<vantor::net::NetQueue> netQueue,
                               std::uint64_t deviceId, vashel::SelectionStrategy strategy,
                               const ProductPlatforms& products, ProductSources sources)
    : mFilesystem(filesystem),
      mNetQueue(std::move(netQueue)),
      mDeviceId(deviceId),
      mStrategy(strategy),
      mWorkDir(workDirectory) {
    const ProductFolders folders = productFolders(mWorkDir);
    mProductsDir = folders.products;
    mCacheDir = folders.cache;
    publishDefaultLibraryFolder(mProductsDir);
    LOG_INFO(product) << "Product installation dir is " << mProductsDir;
    std::string platform;
    {
        ModelDataStore<model::SystemInfo>::Accessor systemInfo;
        platform = systemInfo.read().name;
    }
    std::vector<std::string> installable;
    {
        ModelDataStore<model::ProductInfo>::Accessor info;
        model::ProductInfo& published = info.write();
        // Indexing creates the entry or reuses one already in the model, and just the three fields
        // set here are overwritten. Lack of support on this platform does not keep a product from
        // getting an instance; "local" does. With the built-in list, quellmar has {"windows"}: it
        // gets an instance on every system, but hasPlatformSupport only where the system name is
        // "windows".
        for (const auto& [productId, platforms] : products) {
            model::Product& product = published.products[productId];
            product.platformSupport = platforms;
            product.productId = productId;
            product.hasPlatformSupport =
                std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
            if (std::find(platforms.begin(), platforms.end(), "local") == platforms.end()) {
                installable.push_back(productId);
            }
        }
    }
    // The instances are made once the product-info write has ended, so that
    // no store is locked while they take the settings and system stores.
    for (const std::string& productId : installable) {
        mInstances.emplace(productId,
                           ProductInstance::create(mFilesystem, mWorkDir, mNetQueue, mDeviceId,
                                                   mStrategy, productId, sources));
    }
    // Set before the thread starts: a worker that saw false would return after its first instance,
    // or at once when there are none.
    mRunning = true;
    mWorker = std::thread([this] { run(); });
}

ProductManager::~ProductManager() {
    stop();
}

void ProductManager::stop() {
    if (mStopped) {
        return;
    }
    mStopped = true;
    LOG_INFO(product) << "Stopping ProductManager..";
    // One deadline is shared by all the waits below. If the first product takes 4 of the 5
    // seconds, the next has about 1 left, and past the deadline wait_until() no longer blocks.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    // Aborted first, so that a pass blocked in a fetch ends at once and the
    // pause requests below are taken.
    for (const auto& [productId, instance] : mInstances) {
        instance->cancelFetches();
    }
    for (const auto& [productId, instance] : mInstances) {
        std::optional<ProductInstance::Completion> paused =
            instance->changeState(model::ProductState::PauseInstall);
        if (!paused) {
            continue;
        }
        LOG_INFO(product) << "Waiting for product " << productId << " to come to rest";
        if (paused->wait_until(deadline) != std::future_status::ready) {
            LOG_WARNING(product) << "Product " << productId << " did not come to rest in time";
        }
    }
    for (const auto& [productId, instance] : mInstances) {
        instance->stop();
    }
    {
        // The flag changes under the idle lock, since a worker between testing the flag and going
        // to sleep would otherwise miss the notification and never wake.
        std::lock_guard<std::mutex> guard(mIdleLock);
        mRunning = false;
    }
    mIdleWake.notify_all();
    if (mWorker.joinable()) {
        LOG_INFO(product) << "Waiting for the product worker to end";
        // This join has no time limit: a worker with instances reads mRunning only after
        // processState() returns.
        mWorker.join();
    }
    LOG_INFO(product) << "ProductManager was stopped successfully";
}

ProductPlatforms ProductManager::builtInProducts() {
    return {{"quellmar", {"windows"}}};
}

std::optional<ProductInstance::Completion> ProductManager::changeProductState(
    const std::string& productId, model::ProductState requested) {
    std::shared_ptr<ProductInstance> instance = findInstance(productId);
    if (!instance) {
        LOG_BREADCRUMB(Error, product) << "Failed to find product instance " << productId;
        return std::nullopt;
    }
    return instance->changeState(requested);
}

std::shared_ptr<ProductInstance> ProductManager::findInstance(const std::string& productId) const {
    const auto found = mInstances.find(productId);
    return found == mInstances.end() ? nullptr : found->second;
}

void ProductManager::run() {
    if (mInstances.empty()) {
        std::unique_lock<std::mutex> lock(mIdleLock);
        mIdleWake.wait(lock, [this] { return !mRunning.load(); });
        return;
    }
    for (;;) {
        for (const auto& [productId, instance] : mInstances) {
            std::shared_ptr<ProductInstance> held = instance;
            held->processState();
            if (!mRunning.load()) {
                return;
            }
        }
    }
}

}  // namespace controller::tarvelund_quellmar
