#pragma once
// Keeps a product's release information current: fetches the product
// manifest for a product, platform and channel, picks the release this
// device gets for the product's main component, fetches that release
// manifest and publishes the version and the parsed release.
//
// Threads: refresh() and the readers of the results belong to the product
// manager's worker; each fetch runs on a task thread of its own, and every
// download on the net queue's worker. The fetcher owns its parameters; the
// onFetched callback's target must outlive the fetcher, whose destruction
// waits for a started fetch.

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/src/net/NetQueue.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "common/src/vashel/ReleaseTree.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/product/InFlightRequests.h"

namespace controller::tarvelund_quellmar {

namespace details {

struct VersionedRelease {
    std::string version;
    vashel::release release;
};

}  // namespace details

// Holds at most one entry, under the product id.
using ReleaseMap = std::map<std::string, details::VersionedRelease>;

struct FetchParameters {
    std::string productId;
    std::string channel = "release";
    std::string platform = "windows-x64";
    std::uint32_t bucket = 0;
    vashel::SelectionStrategy strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
    std::weak_ptr<vantor::net::NetQueue> netQueue;
    // The content service's products address, ending in "/v1/products".
    std::string productsUrl;
    // The main component's name, asked at the start of every fetch (it follows
    // a setting); the product id followed by "-beta" when not given.
    std::function<std::string()> componentName;
    // Runs on the fetch's thread after every complete fetch.
    std::function<void(const ReleaseMap&)> onFetched;
    // The fetch's downloads, so that a stop can abort them; none: not abortable.
    std::shared_ptr<product::InFlightRequests> inFlight;
};

// The product manifest's address for the parameters and component name.
std::string productManifestAddress(const FetchParameters& parameters,
                                   const std::string& componentName);

// One fetch; completes the version promise exactly once on every path.
ReleaseMap fetchManifests(const FetchParameters& parameters, std::promise<std::string>& version);

class ManifestFetcher {
public:
    explicit ManifestFetcher(FetchParameters parameters);
    ~ManifestFetcher();
    ManifestFetcher(const ManifestFetcher&) = delete;
    ManifestFetcher& operator=(const ManifestFetcher&) = delete;

    // Starts a new fetch unless one is still running; after cancel() a
    // refresh ends at once with empty results.
    void refresh();
    // Any thread: aborts the running fetch's downloads and every later one,
    // so that the owner's stop does not wait for a slow or silent service.
    void cancel();

    // The results of the running or last fetch; without shared state until
    // the first refresh.
    std::shared_future<ReleaseMap> releases;
    std::shared_future<std::string> version;
    std::string channel;

private:
    FetchParameters parameters_;
};

// The pending-update estimate for a change of that many bytes.
model::PendingUpdate makePendingUpdate(std::int64_t changeInBytes, bool isRepair);

}  // namespace controller::tarvelund_quellmar
