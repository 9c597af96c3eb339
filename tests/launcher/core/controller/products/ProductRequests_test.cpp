// What pause, resume, cancel and a replacing request do to an install, an
// update and a repair: every handle is answered with what happened, and the
// instance ends where the request says.

#include "tests/launcher/core/controller/products/ProductManagerFixture.h"

namespace {

using model::DownloadState;
using product_test::ProductState;

// Runs an install, an update and a repair against a loopback service that holds the big download
// halfway, so that a request can land while the transfer is provably unfinished. prepare() sets
// the starting point and records what the outcome should be, startOperation() gets the transfer in
// flight, and the test body then applies one request and checks handles, models and disk. The
// fields filled by prepare() are the shared state, so it has to come first. Enumerator order
// matters, because nameOf() uses the values as array indexes.
enum class Operation { Install, Update, Repair };
enum class Request { Pause, Resume, Cancel, Replacing };

struct Combination {
    Operation operation;
    Request request;
};

// Both arrays follow the enumerators' order: {Update, Cancel} has values 1 and 2 and gives
// "UpdateCancel". A new enumerator needs its string at the same position, or the index runs past
// the array.
std::string nameOf(const Combination& combination) {
    static const char* operations[] = {"Install", "Update", "Repair"};
    static const char* requests[] = {"Pause", "Resume", "Cancel", "Replacing"};
    return std::string(operations[static_cast<int>(combination.operation)]) +
           requests[static_cast<int>(combination.request)];
}

// GoogleTest accepts letters, digits and underscores in a parameter name and requires the names to
// be unique, which joining the two words satisfies.
std::string testName(const testing::TestParamInfo<Combination>& info) {
    return nameOf(info.param);
}

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const Combination& combination, std::ostream* out) {
    *out << nameOf(combination);
}

class ProductRequestsTest : public product_test::ProductManagerFixture,
                            public testing::WithParamInterface<Combination> {
protected:
    using ProductInstance = controller::tarvelund_quellmar::ProductInstance;

    // What the held service sends: its bytes are all 't'.
    const std::string first_ = std::string(3000000, 't');
    // The different length gives a different SHA-1 and so a different route, which lets 2.0 be
    // held while 1.0 is served normally.
    const std::string second_ = std::string(3100000, 't');

    // The executable is the same in each release; the big file is what tells 1.0 from 2.0.
    std::map<std::string, FileSpec> release(const std::string& big) {
        return {{"quellmar.exe", {"#!/bin/sh\nexit 0\n", true, false, true}}, {"big.bin", {big}}};
    }

    // Brings the product to where the operation starts; the operation's big
    // download is then held after its first bytes until gate_ opens.
    void prepare(Operation operation) {
        // Nothing is installed beforehand, so before_ stays empty and a paused or cancelled
        // install must leave no version behind.
        if (operation == Operation::Install) {
            productText_ = publish("1.0", release(first_));
            hold(first_);
            startManager();
            state_ = ProductState::InstallProduct;
            target_ = "1.0";
            installed_ = first_;
            return;
        }
        // The starting version is installed for real, before hold() is called; with its route
        // already held this run could not finish.
        publish("1.0", release(first_));
        startManager();
        ASSERT_EQ(run(ProductState::InstallProduct), std::nullopt);
        before_ = "1.0";
        if (operation == Operation::Update) {
            productText_ = publish("2.0", release(second_));
            hold(second_);
            // The manager has to learn of 2.0 through a refresh first. An update is then requested
            // as InstallProduct too, so state_ is the same as for an install.
            ASSERT_EQ(run(ProductState::UpdateProductInfo), std::nullopt);
            state_ = ProductState::InstallProduct;
            target_ = "2.0";
            installed_ = second_;
        } else {
            productText_ = publish("1.0", release(first_));
            hold(first_);
            // Six bytes in place of 3,000,000 make the file differ from the manifest, so the
            // repair has something to download. The version stays 1.0 before and after.
            folder_.write(gameDir() + "big.bin", "broken");
            state_ = ProductState::RepairProduct;
            target_ = "1.0";
            installed_ = first_;
        }
    }

    // Files are served and staged under the SHA-1 of their content, so one hash yields both the
    // route to count requests on and the partial file to watch for.
    void hold(const std::string& content) {
        route_ = "/files/" + vashel::sha1Hex(content);
        gate_ = service_.serveTrickleHeld(route_, content.size(), 16384, 65536);
        staged_ = folder_ / "app/products/cache/quellmar.part" / vashel::sha1Hex(content);
    }

    // Requests the operation and waits until its download is in flight.
    ProductInstance::Completion startOperation() {
        EXPECT_TRUE(restsIdle());
        // Counted before the request because a repair uses the same route as the install in
        // prepare(): the count is then already above zero, and only growth proves a new download.
        const std::size_t seen = service_.requestCount(route_);
        auto completion = request(state_);
        EXPECT_TRUE(completion);
        EXPECT_TRUE(eventually([&] {
            return std::filesystem::exists(staged_) && service_.requestCount(route_) > seen;
        })) << "the download never started";
        return std::move(*completion);
    }

    ProductState instanceState() {
        return manager_->findInstance(product_test::kProductId)->state();
    }

    // Empty when the queue has no entry for the product, which keeps "no download" apart from any
    // real state.
    std::optional<DownloadState> downloadState() {
        const auto queue = downloads();
        const auto found = queue.pool.find("download-quellmar");
        return found == queue.pool.end() ? std::nullopt
                                         : std::optional<DownloadState>(found->second.state);
    }

    // A missing file gives an empty optional, so the result compares directly with before_ when
    // nothing was installed.
    std::optional<std::string> version() {
        std::error_code ec;
        if (!std::filesystem::exists(folder_ / (productDir() + ".version"), ec)) {
            return std::nullopt;
        }
        return read(productDir() + ".version");
    }

    static std::uint64_t modelChanges() {
        // The first counter is widened so that the whole sum is computed in 64 bits.
        return std::uint64_t{ModelDataStore<model::DownloadQueue>::instance().changeCounter()} +
               ModelDataStore<model::GameInstances>::instance().changeCounter() +
               ModelDataStore<model::ProductInfo>::instance().changeCounter();
    }

    // Pausing answers the pause's own handle but leaves the operation's handle pending. A failed
    // ASSERT returns from this helper alone, hence the callers' HasFatalFailure() checks.
    void pause(ProductInstance::Completion& operation) {
        auto paused = request(ProductState::PauseInstall);
        ASSERT_TRUE(paused);
        EXPECT_EQ(finish(*paused), std::nullopt);
        ASSERT_TRUE(eventually([&] { return downloadState() == DownloadState::Paused; }));
        EXPECT_EQ(instanceState(), state_) << "a paused operation waits in its state";
        EXPECT_EQ(product().state, state_);
        // A zero wait probes the handle without blocking; timeout means that it is still
        // unanswered.
        EXPECT_EQ(operation.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }

    void expectFinished() {
        EXPECT_EQ(version(), target_);
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(read(gameDir() + "big.bin") == installed_) << "big.bin";
        EXPECT_TRUE(restsIdle());
        EXPECT_TRUE(eventually([&] { return product().state == ProductState::Idle; }));
        const auto queue = downloads();
        EXPECT_TRUE(queue.current.empty()) << testing::PrintToString(queue.current);
        // One entry even after an update or repair, where the install in prepare() used the same
        // download key.
        EXPECT_EQ(queue.completed, std::vector<std::string>{"download-quellmar"});
    }

    std::string productText_;
    std::string route_;
    std::shared_ptr<vantor::test::LoopbackGate> gate_;
    std::filesystem::path staged_;
    // The state to request, and the one in which the instance must stay while paused.
    ProductState state_ = ProductState::InstallProduct;
    std::optional<std::string> before_;
    std::string target_;
    std::string installed_;
};

TEST_P(ProductRequestsTest, EveryHandleIsAnsweredAndTheInstanceEndsWhereTheRequestSays) {
    prepare(GetParam().operation);
    ASSERT_FALSE(HasFatalFailure());
    switch (GetParam().request) {
        case Request::Pause: {
            auto operation = startOperation();
            pause(operation);
            ASSERT_FALSE(HasFatalFailure());
            // Paused and left alone, the instance changes no model.
            const std::uint64_t changes = modelChanges();
            // Gives a stray retry or refresh a second in which to show up in the counters.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(modelChanges(), changes);
            EXPECT_EQ(instanceState(), state_);
            EXPECT_EQ(version(), before_);
            break;
        }
        case Request::Resume: {
            auto operation = startOperation();
            pause(operation);
            ASSERT_FALSE(HasFatalFailure());
            // The download is paused at this point, so opening the gate merely lets the remaining
            // bytes flow once it resumes.
            gate_->open();
            auto resumed = request(ProductState::ResumeInstall);
            ASSERT_TRUE(resumed);
            EXPECT_EQ(finish(*resumed), std::nullopt);
            // The handle from before the pause is the one that reports the end; resuming does not
            // replace it.
            EXPECT_EQ(finish(operation), std::nullopt);
            expectFinished();
            break;
        }
        case Request::Cancel: {
            auto operation = startOperation();
            auto cancelled = request(ProductState::CancelInstall);
            ASSERT_TRUE(cancelled);
            EXPECT_EQ(finish(*cancelled), std::nullopt);
            // A cancelled operation is answered without an error, just like the cancel itself.
            EXPECT_EQ(finish(operation), std::nullopt);
            // Taken once both handles are answered, so any later growth would mean that the
            // download was started again.
            const std::size_t fetched = service_.requestCount(route_);
            EXPECT_TRUE(restsIdle());
            EXPECT_FALSE(std::filesystem::exists(folder_ / "app/products/cache/quellmar.part"));
            EXPECT_EQ(version(), before_);
            EXPECT_FALSE(gameInstance());
            EXPECT_TRUE(downloads().current.empty());
            EXPECT_TRUE(eventually([&] { return product().state == ProductState::Idle; }));
            // Resting for a pass more starts nothing again.
            EXPECT_EQ(run(ProductState::PauseInstall), std::nullopt);
            EXPECT_EQ(service_.requestCount(route_), fetched);
            break;
        }
        case Request::Replacing: {
            // Replaced before the worker took it: answered at once, nothing starts.
            // A refresh of its own first, so that the instance's timer starts
            // none while the product manifest is held.
            ASSERT_EQ(run(ProductState::UpdateProductInfo), std::nullopt);
            auto held = service_.serveGated(productRoute(), productText_);
            const std::size_t fetched = service_.requestCount(route_);
            auto refresh = request(ProductState::UpdateProductInfo);
            // With the refresh in flight the worker is busy, so the next two requests both arrive
            // before it can take either.
            ASSERT_TRUE(refresh && held->waitForInFlight(1));
            auto replaced = request(state_);
            auto replacing = request(ProductState::PauseInstall);
            ASSERT_TRUE(replaced && replacing);
            EXPECT_EQ(replaced->wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
            EXPECT_EQ(finish(*replaced), "superseded by PauseInstall");
            held->open();
            EXPECT_EQ(finish(*refresh), std::nullopt);
            EXPECT_EQ(finish(*replacing), std::nullopt);
            EXPECT_TRUE(restsIdle());
            EXPECT_EQ(service_.requestCount(route_), fetched);
            EXPECT_FALSE(gameInstance());

            // While it runs, anything but its own requests is refused and it goes on.
            auto operation = startOperation();
            // The list includes the running operation's own state: a repeat is refused as well,
            // not queued behind it.
            for (ProductState other : {ProductState::LaunchProduct, ProductState::RemoveProduct,
                                       ProductState::RepairProduct, ProductState::InstallProduct,
                                       ProductState::UpdateProductInfo}) {
                EXPECT_FALSE(request(other)) << reflection::enumToString(other);
            }
            gate_->open();
            EXPECT_EQ(finish(operation), std::nullopt);
            expectFinished();
            break;
        }
    }
}

// Three operations times four requests, written out in full; a new enumerator gets no test until
// its rows are added here.
INSTANTIATE_TEST_SUITE_P(StatesAndRequests, ProductRequestsTest,
                         testing::ValuesIn(std::vector<Combination>{
                             {Operation::Install, Request::Pause},
                             {Operation::Install, Request::Resume},
                             {Operation::Install, Request::Cancel},
                             {Operation::Install, Request::Replacing},
                             {Operation::Update, Request::Pause},
                             {Operation::Update, Request::Resume},
                             {Operation::Update, Request::Cancel},
                             {Operation::Update, Request::Replacing},
                             {Operation::Repair, Request::Pause},
                             {Operation::Repair, Request::Resume},
                             {Operation::Repair, Request::Cancel},
                             {Operation::Repair, Request::Replacing}}),
                         testName);

}  // namespace
