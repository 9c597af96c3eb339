/*
 * Runs a ProductManager against the loopback content service and lets tests speak in releases and
 * requested states. publish() serves a release manifest and a product manifest that refers to it
 * by URL, size and SHA-1. After startManager(), request() passes a state to the manager and
 * returns its completion, finish() waits for that with a limit, and run() does both once the
 * instance is idle. Results are read from the shared model stores and, where another thread writes
 * them, polled with eventually(). startManager() has to come before any request, and SetUp() fills
 * the models before that.
 */
#pragma once
// A product manager over the loopback content service: publishes releases of
// the second game under its product manifest, runs requests to their end and
// waits for model states.

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "launcher/core/controller/ProductManager.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/SystemInfo.h"
#include "tests/launcher/core/controller/profiles/ProfilesTestSupport.h"
#include "tests/launcher/core/product/ProductFixture.h"

namespace product_test {

using controller::tarvelund_quellmar::ProductManager;
using model::ProductState;

inline const char* kProductId = "quellmar";

class ProductManagerFixture : public ProductFixture {
protected:
    void SetUp() override {
        ProductFixture::SetUp();
        // The model stores are reached without any owner object and so outlast a single test.
        // Resetting them keeps products and settings of an earlier test out of this one.
        ModelChangeBatch<model::ProductInfo, model::tarvelund_quellmar::LauncherSettings> batch;
        batch.write<model::ProductInfo>() = {};
        batch.write<model::tarvelund_quellmar::LauncherSettings>() = {};
        ModelDataStore<model::SystemInfo>::Accessor system;
        system.write() = {};
        system.write().name = "windows";
        // The app folder is the default home of installed products, which is why the paths below
        // begin with "app/products".
        system.write().appDir = folder_.at("app").nativeString();
    }

    // Runs before the members are destroyed, so the manager goes while the file system, queue and
    // service it was given still exist.
    void TearDown() override { manager_.reset(); }

    // The product directory and where the game's files are.
    std::string productDir() const { return "app/products/quellmar/"; }
    // The game's files sit one level below the product folder, which also holds .version. Both
    // paths are relative to folder_ and end in a slash, so names can be appended directly.
    std::string gameDir() const { return "app/products/quellmar/quellmar/"; }

    void startManager() {
        manager_ = std::make_unique<ProductManager>(
            &fs_, folder_.at("work"), queue_, 0, vashel::SelectionStrategy::STABLE_VERSIONS,
            ProductManager::builtInProducts(),
            controller::tarvelund_quellmar::ProductSources{service_.httpUrl("/v1/products")});
    }

    // Publishes a release as the product's only one; the product manifest's text.
    std::string publish(const std::string& version, const std::map<std::string, FileSpec>& files) {
        const std::string text = releaseText(files);
        const std::string route = "/manifests/" + version + ".json";
        service_.serveBytes(route, text, "application/json");
        Json::Value entry;
        entry["availability"]["progress"] = 100;
        // Hash and size are taken from the very text served above; a manifest that differs from it
        // later is refused.
        entry["manifest"]["sha1"] = vashel::sha1Hex(text);
        entry["manifest"]["size"] = Json::UInt64(text.size());
        entry["manifest"]["url"] = service_.httpUrl(route);
        entry["version"]["name"] = version;
        Json::Value product;
        // Starts from an empty value each time, so publishing again replaces the former release
        // instead of adding to it. The key must be the one productRoute() asks for.
        product["quellmar-beta"].append(entry);
        const std::string productText = Json::writeString(Json::StreamWriterBuilder(), product);
        service_.serveBytes(productRoute(), productText, "application/json");
        return productText;
    }

    // Takes the full address from the product code's own function and cuts off the service's base,
    // which leaves the path that serveBytes() expects.
    std::string productRoute() const {
        controller::tarvelund_quellmar::FetchParameters p;
        p.productsUrl = service_.httpUrl("/v1/products");
        const std::string address =
            controller::tarvelund_quellmar::productManifestAddress(p, "quellmar-beta");
        return address.substr(service_.httpUrl("").size());
    }

    // An empty result means that the request was refused; otherwise the completion becomes ready
    // when the request has ended.
    std::optional<controller::tarvelund_quellmar::ProductInstance::Completion> request(
        ProductState state) {
        return manager_->changeProductState(kProductId, state);
    }

    // Waits until the instance has ended what it was doing.
    bool restsIdle() {
        const auto instance = manager_->findInstance(kProductId);
        return eventually([&] { return instance->state() == ProductState::Idle; });
    }

    // Requests the state of a resting instance and waits until the instance
    // has left it: the error text, or nothing.
    std::optional<std::string> run(ProductState state) {
        // A busy instance may refuse a request, so the former work has to end first.
        EXPECT_TRUE(restsIdle());
        auto completion = request(state);
        if (!completion) {
            ADD_FAILURE() << "the request was refused";
            // The text returned here can never equal nullopt, so a caller that expects success
            // fails as well.
            return "refused";
        }
        return finish(*completion);
    }

    static std::optional<std::string> finish(
        controller::tarvelund_quellmar::ProductInstance::Completion& completion) {
        // The limit turns a request that hangs into a test failure instead of a test run that
        // never ends.
        if (completion.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the request did not finish";
            return "timed out";
        }
        return completion.get().error();
    }

    // Waits for a condition that another thread makes true.
    static bool eventually(const std::function<bool()>& condition,
                           std::chrono::seconds limit = std::chrono::seconds(30)) {
        // The steady clock is not affected by changes to the system time. The condition is tested
        // before the deadline, so it is checked at least once.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Returns a copy, so a test can go on reading it while other threads change the model.
    std::optional<model::GameInstance> gameInstance() {
        for (const auto& instance : instances().instances) {
            if (instance.productId == std::string(kProductId)) {
                return instance;
            }
        }
        return std::nullopt;
    }

    model::Product product() {
        ModelDataStore<model::ProductInfo>::Accessor info;
        const auto& products = info.read().products;
        const auto found = products.find(kProductId);
        // A product that the model does not know gives a default Product, so callers need no
        // separate check.
        return found == products.end() ? model::Product{} : found->second;
    }

    std::unique_ptr<ProductManager> manager_;
};

}  // namespace product_test
