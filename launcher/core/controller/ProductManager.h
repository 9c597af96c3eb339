#pragma once
// The registry of the second game's products: publishes one entry per known
// product in the product model, makes an instance of each installable one and
// drives every instance's state machine from one worker thread.
//
// Threads: built, stopped and destroyed on the controller's thread;
// changeProductState() and findInstance() may be called from any thread; the
// worker runs every instance operation. The manager owns its instances (shared with callers
// that hold one) and its worker; the filesystem and the net queue are the
// owner's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/controller/ProductInstance.h"

namespace controller::tarvelund_quellmar {

// Product id -> the platforms it is supported on; "local" marks a product that
// is published but never installed.
using ProductPlatforms = std::map<std::string, std::vector<std::string>>;

class ProductManager {
public:
    // How long the stop waits, for all instances together, for them to come
    // to rest: the manifest fetches are aborted and an installation pauses
    // after the transfers and file placements it is in.
    static constexpr std::chrono::seconds kStopWait{5};

    ProductManager(vantor::filesystem::base_filesystem* filesystem,
                   const vantor::filesystem::path& workDirectory,
                   std::weak_ptr<vantor::net::NetQueue> netQueue, std::uint64_t deviceId,
                   vashel::SelectionStrategy strategy, const ProductPlatforms& products,
                   ProductSources sources = {});
    // Stops.
    ~ProductManager();
    ProductManager(const ProductManager&) = delete;
    ProductManager& operator=(const ProductManager&) = delete;

    // The products this launcher knows: the second game on Windows.
    static ProductPlatforms builtInProducts();

    // Nothing when there is no such instance or it refused the request.
    std::optional<ProductInstance::Completion> changeProductState(const std::string& productId,
                                                                  model::ProductState requested);
    std::shared_ptr<ProductInstance> findInstance(const std::string& productId) const;

    // Aborts the instances' manifest fetches, pauses a running installation
    // where it is (its staged downloads and placed files stay for the next
    // run to resume or repair), waits for the instances to rest and joins the
    // worker. Requests made afterwards are not run. Only the first call does
    // anything.
    void stop();

    const vantor::filesystem::path& productsDirectory() const { return mProductsDir; }
    const vantor::filesystem::path& cacheDirectory() const { return mCacheDir; }

private:
    void run();

    vantor::filesystem::base_filesystem* mFilesystem;
    std::weak_ptr<vantor::net::NetQueue> mNetQueue;
    std::uint64_t mDeviceId;
    vashel::SelectionStrategy mStrategy;
    vantor::filesystem::path mWorkDir;
    vantor::filesystem::path mProductsDir;
    vantor::filesystem::path mCacheDir;
    std::atomic<bool> mRunning{false};
    bool mStopped = false;
    // Lets a worker without instances wait for the stop.
    std::mutex mIdleLock;
    std::condition_variable mIdleWake;
    std::thread mWorker;
    // Filled before the worker starts and never changed while it runs.
    std::map<std::string, std::shared_ptr<ProductInstance>> mInstances;
};

}  // namespace controller::tarvelund_quellmar
