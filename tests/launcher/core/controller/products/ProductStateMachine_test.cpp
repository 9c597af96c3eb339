// The product manager's publishing and stop, and how an instance takes,
// replaces and completes requests.

#include "common/src/utils/tables/ErrorCodes.h"
#include "tests/launcher/core/controller/products/ProductManagerFixture.h"

namespace {

using controller::tarvelund_quellmar::ProductInstance;
using product_test::ProductManager;
using product_test::ProductState;

// Checks how the product manager publishes products, answers requests and shuts down, mostly by
// catching the worker at a known point. Gated service routes keep it inside a refresh or a
// download, and model subscriptions observe it, or send it a request, in the middle of a step.
// Handles act as futures: an answer is an empty optional or an error text, a pending one times out
// on a zero wait, and one that is abandoned throws. Gates, log captures and subscriptions
// therefore have to be in place before the action they are meant to catch.
class ProductStateMachineTest : public product_test::ProductManagerFixture {
protected:
    // One four-byte file, so installs finish quickly where the download itself is not what is
    // tested.
    std::map<std::string, FileSpec> someRelease() { return {{"quellmar.exe", {"game"}}}; }
};

TEST_F(ProductStateMachineTest, ProductsArePublishedAndOnlyInstallableOnesGetAnInstance) {
    {
        // The inner scope ends the accessor before the manager is built, and the value must
        // survive that construction.
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
        settings.write().productLibraryDir = "/chosen/library";
    }
    // Built directly rather than through startManager() so that the test can supply its own
    // platform lists.
    manager_ = std::make_unique<ProductManager>(
        &fs_, folder_.at("work"), queue_, 0, vashel::SelectionStrategy::STABLE_VERSIONS,
        controller::tarvelund_quellmar::ProductPlatforms{
            {"quellmar", {"windows"}}, {"sandbox", {"local", "windows"}}, {"elsewhere", {"mac"}}},
        controller::tarvelund_quellmar::ProductSources{service_.httpUrl("/v1/products")});
    ModelDataStore<model::ProductInfo>::Accessor info;
    const auto& products = info.read().products;
    ASSERT_EQ(products.size(), 3u);
    EXPECT_TRUE(products.at("quellmar").hasPlatformSupport);
    EXPECT_EQ(products.at("sandbox").platformSupport,
              (std::vector<std::string>{"local", "windows"}));
    // Lack of platform support is published but does not prevent an instance: "elsewhere" gets one
    // below, while "sandbox", which lists "local", gets none.
    EXPECT_FALSE(products.at("elsewhere").hasPlatformSupport);
    EXPECT_EQ(products.at("elsewhere").productId, "elsewhere");
    EXPECT_TRUE(manager_->findInstance("quellmar"));
    EXPECT_TRUE(manager_->findInstance("elsewhere"));
    EXPECT_FALSE(manager_->findInstance("sandbox"));
    // Without an instance there is nothing to take the request, so it is refused instead of
    // returning a handle.
    EXPECT_FALSE(manager_->changeProductState("sandbox", ProductState::InstallProduct));
    // The products directory still follows the application folder, although the library setting
    // points to another place.
    EXPECT_EQ(manager_->productsDirectory(), folder_.at("app/products"));
    ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
    EXPECT_EQ(settings.read().productLibraryDir, "/chosen/library");
}

TEST_F(ProductStateMachineTest, WithoutAnApplicationFolderProductsLiveInTheWorkFolder) {
    {
        // Cleared before startManager(), since the directories are chosen while the manager
        // starts.
        ModelDataStore<model::SystemInfo>::Accessor system;
        system.write().appDir.clear();
    }
    // Has to exist before the manager starts, or the message about the fallback would be missed.
    profiles_test::LogCapture log;
    startManager();
    EXPECT_TRUE(log.contains("App dir is empty, reverting to work dir"));
    EXPECT_EQ(manager_->productsDirectory(), folder_.at("work/products"));
    EXPECT_EQ(manager_->cacheDirectory(), folder_.at("work/cache"));
    ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
    // The fallback is also written to the settings, in the platform's native path form.
    EXPECT_EQ(settings.read().productLibraryDir, folder_.at("work/products").nativeString());
}

TEST_F(ProductStateMachineTest, RequestsWaitForThePassInProgressAndALaterOneReplacesTheFirst) {
    publish("1.0", someRelease());
    // The first refresh is held at the product manifest, so the worker stays
    // in its first pass while the requests arrive.
    auto gate = service_.serveGated(productRoute(), "{}");
    startManager();
    // From here until the gate opens the worker cannot take a request, so the order of replacement
    // below is fixed.
    ASSERT_TRUE(gate->waitForInFlight(1));
    auto first = request(ProductState::RemoveProduct);
    auto second = request(ProductState::RemoveProduct);
    ASSERT_TRUE(first && second);
    // Replacement by the same state is answered with "Failed"; replacement by another state names
    // the newcomer, as the pause shows next.
    EXPECT_EQ(finish(*first), "Failed") << "the second request replaced the first";
    EXPECT_EQ(second->wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    auto idlePause = request(ProductState::PauseInstall);
    ASSERT_TRUE(idlePause);
    // Replaced by another state: answered at once, not left for a state the
    // instance never enters.
    EXPECT_EQ(second->wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    EXPECT_EQ(finish(*second), "superseded by PauseInstall");
    auto launch = request(ProductState::LaunchProduct);
    auto neverTaken = request(ProductState::NoAction);
    ASSERT_TRUE(launch && neverTaken);
    // The answer names LaunchProduct, not the later NoAction, because the pause had already lost
    // its place to the launch.
    EXPECT_EQ(finish(*idlePause), "superseded by LaunchProduct");
    gate->open();
    // A request for nothing leaves the slot alone: the launch still runs.
    EXPECT_EQ(finish(*launch), error_codes::NO_SUCH_APPLICATION);
    EXPECT_EQ(neverTaken->wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // The unanswered NoAction does not block later requests, and removing a product that is not
    // installed is no error.
    EXPECT_EQ(run(ProductState::RemoveProduct), std::nullopt);
}

TEST_F(ProductStateMachineTest, TheProductRecordShowsWhatTheInstanceDoes) {
    publish("1.0", someRelease());
    // Guards seen, which the subscription callback fills while the test thread reads it.
    std::mutex lock;
    std::vector<ProductState> seen;
    const auto record = [&](const model::ProductInfo& info) {
        const auto found = info.products.find(product_test::kProductId);
        if (found == info.products.end()) {
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        // The record can be published again with its state unchanged; only a change of state is
        // added to the list.
        if (seen.empty() || seen.back() != found->second.state) {
            seen.push_back(found->second.state);
        }
    };
    // Subscribed before the manager starts so that the first published Idle is caught.
    Subscription subscription = ModelDataStore<model::ProductInfo>::instance().subscribe(record);
    // Returns the list and empties it in one locked step, so no state is lost between reading and
    // clearing.
    const auto taken = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(seen, {});
    };
    startManager();
    // Published idle, then the first refresh and the one that the first idle
    // pass starts at once.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        return seen == std::vector<ProductState>{
                           ProductState::Idle, ProductState::UpdateProductInfo, ProductState::Idle,
                           ProductState::UpdateProductInfo, ProductState::Idle};
    })) << testing::PrintToString(taken());
    // Drops the five start-up states, so that the lists compared below begin with the requested
    // step.
    taken();
    // The order matters: the repair and the removal work on what the install left behind.
    for (ProductState step :
         {ProductState::InstallProduct, ProductState::RepairProduct, ProductState::RemoveProduct}) {
        SCOPED_TRACE(reflection::enumToString(step));
        EXPECT_EQ(run(step), std::nullopt);
        // The handle is answered before the closing refresh is over, so the list is complete only
        // when Idle is published.
        EXPECT_TRUE(eventually([&] { return product().state == ProductState::Idle; }));
        EXPECT_EQ(taken(), (std::vector<ProductState>{step, ProductState::UpdateProductInfo,
                                                      ProductState::Idle}));
    }
}

TEST_F(ProductStateMachineTest, APauseOrCancelThatLandsAsTheInstallationEndsStartsNothingAgain) {
    publish("1.0", someRelease());
    startManager();
    for (ProductState late : {ProductState::PauseInstall, ProductState::CancelInstall}) {
        SCOPED_TRACE(reflection::enumToString(late));
        // Each round begins at rest, so the subscriptions below see the states of this
        // installation and not those of the previous round.
        ASSERT_TRUE(restsIdle());
        std::optional<ProductInstance::Completion> answer;
        std::vector<ProductState> states;
        // The finished installation's game instance goes on the worker, after
        // the installer's last step and before the instance leaves
        // InstallProduct: the request comes in right there.
        Subscription removed = ModelDataStore<model::GameInstances>::instance().subscribe(
            [&](const model::GameInstances& instances) {
                // Testing answer keeps the callback to one request, even if further empty instance
                // lists are published.
                if (instances.instances.empty() && !answer) {
                    answer = request(late);
                }
            });
        Subscription record = ModelDataStore<model::ProductInfo>::instance().subscribe(
            [&](const model::ProductInfo& info) {
                states.push_back(info.products.at(product_test::kProductId).state);
            });
        auto installing = request(ProductState::InstallProduct);
        ASSERT_TRUE(installing);
        // The late request does not spoil the installation: it still ends without an error, and
        // the latecomer gets the refusal text.
        EXPECT_EQ(finish(*installing), std::nullopt);
        ASSERT_TRUE(answer) << "the request was refused";
        EXPECT_EQ(finish(*answer), "The installation had ended before it could take the request");
        EXPECT_TRUE(restsIdle());
        // One more complete request gives the instance a further pass in which a wrongly
        // remembered pause or cancel could restart the installation.
        EXPECT_EQ(run(ProductState::UpdateProductInfo), std::nullopt);
        // The callbacks write to locals of this loop, so they are disconnected before states is
        // counted and before those locals go out of scope.
        removed = Subscription();
        record = Subscription();
        // Every publication is recorded here, repeats included, so one InstallProduct means that
        // the state was entered once and not again.
        EXPECT_EQ(std::count(states.begin(), states.end(), ProductState::InstallProduct), 1)
            << testing::PrintToString(states);
    }
}

TEST_F(ProductStateMachineTest, ANeverTakenRequestIsAbandonedWhenTheInstanceGoes) {
    startManager();
    auto never = request(ProductState::NoAction);
    ASSERT_TRUE(never);
    // A full round through the worker shows that the instance had its chance and still left the
    // NoAction request alone.
    EXPECT_EQ(run(ProductState::PauseInstall), std::nullopt);
    EXPECT_EQ(never->wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    profiles_test::LogCapture log;
    manager_.reset();
    // Destroying the manager drops the unanswered promise, and get() then throws a broken-promise
    // error instead of blocking forever.
    EXPECT_THROW(never->get(), std::future_error);
    EXPECT_TRUE(log.contains("Stopping ProductManager.."));
    EXPECT_TRUE(log.contains("ProductManager was stopped successfully"));
}

TEST_F(ProductStateMachineTest, StoppingDuringAnInstallPausesItAndReturns) {
    auto files = someRelease();
    const std::string big(4000000, 't');
    files["big.bin"] = {big};
    publish("1.0", files);
    // The content is all 't' to match what the held route sends, and the gate is not kept because
    // this test does not let the download finish.
    service_.serveTrickleHeld("/files/" + vashel::sha1Hex(big), big.size(), 8192, 65536);
    startManager();
    auto installing = request(ProductState::InstallProduct);
    ASSERT_TRUE(installing);
    // The partial file shows that the download is under way, so the stop below interrupts a
    // transfer and not a queued request.
    ASSERT_TRUE(eventually([&] {
        return std::filesystem::exists(folder_ / "app/products/cache/quellmar.part" /
                                       vashel::sha1Hex(big));
    }));
    const auto started = std::chrono::steady_clock::now();
    manager_.reset();
    // Staying under the manager's own limit shows that the stop completed, not that it gave up
    // waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, ProductManager::kStopWait);
    // The download queue model outlives the manager, so the paused entry can still be read after
    // the reset.
    EXPECT_EQ(downloads().pool.at("download-quellmar").state, model::DownloadState::Paused);
    EXPECT_THROW(installing->get(), std::future_error) << "the install never finished";
}

TEST_F(ProductStateMachineTest, StoppingWithTheManifestRequestHeldOpenEndsWithinTheBound) {
    // The service answers nothing: the first refresh's product manifest
    // request stays open for as long as the test lasts.
    auto gate = service_.serveGated(productRoute(), "{}");
    startManager();
    ASSERT_TRUE(gate->waitForInFlight(1));
    profiles_test::LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    // stop() is called directly, which leaves the manager object alive while the time and the log
    // are checked.
    manager_->stop();
    // Left to itself the transfer would end only at the net queue's 60 s
    // low-speed limit; aborted, it ends within moments.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(log.contains("Stopping ProductManager.."));
    EXPECT_TRUE(log.contains("ProductManager was stopped successfully"));
    // Shows that the open transfer was cut off, rather than ending for some other reason within
    // the 30 seconds.
    EXPECT_TRUE(log.contains("NetQueue: Action aborted"));
    manager_.reset();
    // Opened after the manager is gone, so the stop cannot owe its success to a reply from the
    // service.
    gate->open();
}

}  // namespace
