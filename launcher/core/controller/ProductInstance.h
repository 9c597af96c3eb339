#pragma once
// One installable and launchable product of the second game, with its state
// machine: a current state, a one-slot pending request and a completion
// handle per requested state. The product manager's worker drives it through
// processState(); callers ask for changes with changeState().
//
// Layout for library folder L and product P: the product directory L/P with
// its ".version" and "P.sha1", the game's files under L/P/P, the executable
// L/P/P/P.exe, staged downloads under (L or the cache folder)/cache/P.part.
//
// Threads: processState() and every operation of the states run on the
// manager's worker only, and so does the installer's report of a request it
// took; changeState(), installer(), setInstaller() and the name and path
// operations may be called from any thread; the fetch's completion callback
// runs on the fetch's task thread, the game's output and exit callbacks on
// the process's threads. Held through shared pointers
// (create()); the filesystem and the net queue belong to the owner, the
// instance owns its fetcher, installer and processes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/core/controller/ErrorTexts.h"

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/model/LaunchError.h"
#include "launcher/core/model/ModelEnums.h"
#include "launcher/core/product/ManifestFetcher.h"
#include "launcher/core/product/ProductInstaller.h"

class Process;

namespace controller::tarvelund_quellmar {

// Where products come from; tests point it at a local service.
struct ProductSources {
    // The content service's products address, ending in "/v1/products";
    // empty means the build's own.
    std::string productsUrl;
};

// The library and cache folders of the products: below the application
// folder when the system information names one, else below the work folder.
struct ProductFolders {
    vantor::filesystem::path products;
    vantor::filesystem::path cache;
};
ProductFolders productFolders(const vantor::filesystem::path& workDirectory);
// Publishes the products folder as the settings' library folder when none is set.
void publishDefaultLibraryFolder(const vantor::filesystem::path& productsDir);

class ProductInstance : public std::enable_shared_from_this<ProductInstance> {
public:
    using Completion = std::future<MethodResult<void>>;
    // The answer to a removal or repair while the product's game runs.
    static constexpr const char* kCloseTheGameFirst = error_texts::kCloseTheGameFirst;

    static std::shared_ptr<ProductInstance> create(vantor::filesystem::base_filesystem* filesystem,
                                                   const vantor::filesystem::path& workDirectory,
                                                   std::weak_ptr<vantor::net::NetQueue> netQueue,
                                                   std::uint64_t deviceId,
                                                   vashel::SelectionStrategy strategy,
                                                   std::string productId,
                                                   ProductSources sources = {});
    ~ProductInstance();
    ProductInstance(const ProductInstance&) = delete;
    ProductInstance& operator=(const ProductInstance&) = delete;

    // Any thread. Nothing when the request is refused; otherwise a handle that
    // becomes ready when the instance leaves the requested state, with that
    // pass's error text. A request that a later one replaces before the worker
    // took it is answered at once with "superseded by " and the later state.
    // Pause, resume and cancel of a running installation or repair go to its
    // installer and complete once the installer has taken them (or when the
    // installation ends without taking them, with an error).
    std::optional<Completion> changeState(model::ProductState requested);

    // The manager's worker: passes until the instance is idle again, or until
    // stop() asked it to return after the pass it is in.
    void processState();
    // Any thread: makes processState() return after its current pass and asks
    // a running installation to pause, so that the worker can come to rest.
    void stop();
    // Any thread: aborts the manifest fetch in flight and every later one.
    void cancelFetches();

    model::ProductState state() const { return mState.load(); }
    const std::string& productId() const { return mProductId; }

    std::shared_ptr<product::ProductInstaller> installer();
    void setInstaller(std::shared_ptr<product::ProductInstaller> installer);

    // Names and paths; any thread.
    std::optional<std::string> installedVersion();
    // True only for a finished installation (see ProductInstaller).
    bool isInstalled();
    // A placement of files stopped before its release was complete.
    bool placementInterrupted();
    // Anything of an installation on disk, finished or not: what a repair
    // can work on.
    bool hasInstallationFiles();
    vantor::filesystem::path libraryDirectory();
    vantor::filesystem::path productDirectory();
    vantor::filesystem::path stagingDirectory();
    vantor::filesystem::path versionFilePath();
    vantor::filesystem::path sha1FilePath();
    vantor::filesystem::path executablePath();
    std::string componentName(const std::string& base);
    std::string channel();
    static std::string platform() { return "windows-x64"; }

private:
    // Refused: nothing was done (a repair of a product that is not installed).
    enum class InstallOutcome { Finished, NotFinished, Failed, Refused };
    struct InstallResult {
        InstallOutcome outcome = InstallOutcome::Finished;
        std::optional<std::string> error;
    };
    // A pause, resume or cancel handed to the installer, completed when the
    // installer's step loop takes it.
    struct InstallerRequest {
        model::ProductState state;
        std::promise<MethodResult<void>> promise;
    };

    ProductInstance(vantor::filesystem::base_filesystem* filesystem,
                    const vantor::filesystem::path& workDirectory,
                    std::weak_ptr<vantor::net::NetQueue> netQueue, std::uint64_t deviceId,
                    vashel::SelectionStrategy strategy, std::string productId,
                    ProductSources sources);

    void startFetch();
    void runPass();
    bool updateInfo();
    void updatePendingUpdate(const ReleaseMap& releases);
    std::optional<Completion> handToInstaller(
        model::ProductState requested, const std::shared_ptr<product::ProductInstaller>& running);
    void onInstallerTook(product::ProductInstaller::State taken);
    void endInstallerRequests();
    void publishState(model::ProductState state);
    bool gameRuns();

    // The states' operations (worker only).
    InstallResult install();
    InstallResult continueInstaller(const std::shared_ptr<product::ProductInstaller>& installer);
    InstallResult repair();
    bool remove(bool removeSaveData);
    std::optional<std::string> refusedRemoval(const vantor::filesystem::path& directory);
    std::optional<std::string> launch();
    void onProcessExit(std::int32_t exitCode);
    void reportFailure(const std::string& message, model::GameInstanceState state,
                       const model::LaunchError& error);
    void reportOperationFailure(model::GameInstanceState state, const model::LaunchError& error);

    vantor::filesystem::base_filesystem* mFilesystem;
    std::weak_ptr<vantor::net::NetQueue> mNetQueue;
    std::uint64_t mDeviceId;
    vashel::SelectionStrategy mStrategy;
    vantor::filesystem::path mProductsDir;
    vantor::filesystem::path mCacheDir;
    std::string mProductId;
    ProductSources mSources;
    std::atomic<model::ProductState> mState{model::ProductState::UpdateProductInfo};
    std::atomic<model::ProductState> mRequestedState{model::ProductState::NoAction};
    std::chrono::steady_clock::time_point mNextInfoUpdate;
    std::atomic<bool> mStopping{false};
    // The installer took a cancel: the ended installation then goes idle.
    // Worker only.
    bool mCancelTaken = false;
    // Guards mCompletions, mInstallerRequests, the worker's writes of mState
    // and the slot's exchanges. Taken before mInstallerLock when both are held.
    std::mutex mStateLock;
    std::map<model::ProductState, std::promise<MethodResult<void>>> mCompletions;
    // Handed to the installer and not taken yet, oldest first.
    std::vector<InstallerRequest> mInstallerRequests;
    std::mutex mInstallerLock;
    std::shared_ptr<product::ProductInstaller> mInstaller;
    std::unique_ptr<ManifestFetcher> mFetch;
    // Guards the two process slots between the worker and the exit callback.
    std::mutex mProcessLock;
    std::shared_ptr<Process> mProcess;
    std::shared_ptr<Process> mExitedProcess;
};

}  // namespace controller::tarvelund_quellmar
