/*
 * Turns fetch parameters into at most one parsed release through two dependent downloads: the
 * product manifest, from which one release is chosen, then that release's own manifest, checked
 * against the size and SHA-1 listed in the first. refresh() runs this on a task thread and exposes
 * two shared futures. version is completed as soon as a release is chosen, before the second
 * download, so it can hold a name while releases ends up empty. Copies of the parameters share one
 * InFlightRequests, through which cancel() reaches a running fetch.
 */
#include "launcher/core/product/ManifestFetcher.h"

#include "common/src/net/NetHandler.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/Sha1.h"

namespace controller::tarvelund_quellmar {

namespace {

// The body of a successful GET, or nothing.
std::optional<std::string> download(const FetchParameters& parameters, const std::string& address) {
    const std::weak_ptr<vantor::net::NetQueue>& weakQueue = parameters.netQueue;
    auto request = std::make_shared<vantor::net::NetRequest>(address);
    auto handler = std::make_shared<vantor::net::DownloadToStringBufferHandler>();
    request->setHandler(handler);
    auto done = request->getFuture();
    // Registered before it is queued, so that a cancel either makes add() refuse the request here
    // or finds it in the list and aborts it.
    if (parameters.inFlight && !parameters.inFlight->add(request)) {
        LOG_INFO(product) << "Not downloading " << address << ": the fetch was cancelled";
        return std::nullopt;
    }
    {
        std::shared_ptr<vantor::net::NetQueue> queue = weakQueue.lock();
        if (!queue) {
            LOG_ERROR(product) << "NetQueue object is no longer available";
            return std::nullopt;
        }
        queue->enqueue(request);
    }
    done.wait();
    if (request->result.state != vantor::net::NetRequest::State::Succeeded) {
        LOG_ERROR(product) << "Could not download data.";
        return std::nullopt;
    }
    return std::move(handler->buffer);
}

std::string componentOf(const FetchParameters& parameters) {
    return parameters.componentName ? parameters.componentName() : parameters.productId + "-beta";
}

}  // namespace

std::string productManifestAddress(const FetchParameters& parameters,
                                   const std::string& componentName) {
    const std::string pattern =
        parameters.productsUrl + "/" + componentName + "/*/" + parameters.platform + ".json";
    return vashel::product_manifest_url(componentName, pattern, parameters.channel);
}

ReleaseMap fetchManifests(const FetchParameters& parameters, std::promise<std::string>& version) {
    const std::string& productId = parameters.productId;
    const std::string key = componentOf(parameters);
    const std::string address = productManifestAddress(parameters, key);
    LOG_DEBUG(product) << "Getting manifests for " << productId << " in channel "
                       << parameters.channel << " at " << address;
    const std::optional<std::string> productText = download(parameters, address);
    // A failed download is parsed as empty text, so that it and an empty manifest leave through
    // the same branch.
    const vashel::product product = vashel::parse_product(productText.value_or(""));
    if (!productText || product.empty()) {
        LOG_ERROR(product) << "Failed to download product manifest for " << productId << " at "
                           << address;
        version.set_value("");
        return {};
    }
    const std::vector<vashel::ManifestEntry>* releases = product.releases(key);
    if (!releases) {
        LOG_ERROR(product) << "Product manifest did not contain the " << productId << " component";
        version.set_value("");
        return {};
    }
    const vashel::ManifestEntry* chosen =
        vashel::select_release(*releases, parameters.strategy, parameters.bucket);
    if (!chosen) {
        LOG_ERROR(product) << "Failed to select release to download for product " << productId;
        version.set_value("");
        return {};
    }
    // Every return above has set an empty version; those below must not set it again, because a
    // promise throws when it is given a second value.
    version.set_value(chosen->version.name);
    // Only the main component makes the product's entry: another component's
    // release would otherwise be installed in its place.
    const std::string& url = chosen->manifest.url;
    const std::optional<std::string> releaseText = download(parameters, url);
    if (!releaseText) {
        LOG_ERROR(product) << "Failed to download manifest for component " << key << " in product "
                           << productId << " from " << url;
        return {};
    }
    // The product manifest vouches for the release manifest it names.
    if (releaseText->size() != chosen->manifest.size ||
        vashel::sha1Hex(*releaseText) != vashel::normalized_sha1(chosen->manifest.sha1)) {
        LOG_ERROR(product) << "Manifest for component " << key << " in product " << productId
                           << " from " << url
                           << " does not match the SHA-1 and size of the product manifest";
        return {};
    }
    details::VersionedRelease entry{chosen->version.name, vashel::parse_release(*releaseText)};
    if (!entry.release.valid) {
        LOG_ERROR(product) << "Failed to parse manifest for component " << key << " in product "
                           << productId;
        return {};
    }
    ReleaseMap map;
    map.emplace(productId, std::move(entry));
    // Runs on success only, and before the releases future becomes ready, since that needs this
    // function to return.
    if (parameters.onFetched) {
        parameters.onFetched(map);
    }
    return map;
}

// channel is declared before parameters_, so it is initialised first and copies the name before
// the parameters are moved away.
ManifestFetcher::ManifestFetcher(FetchParameters parameters)
    : channel(parameters.channel), parameters_(std::move(parameters)) {
    // cancel() uses inFlight without testing it, so a list is created when the caller gave none.
    if (!parameters_.inFlight) {
        parameters_.inFlight = std::make_shared<product::InFlightRequests>();
    }
}

void ManifestFetcher::cancel() {
    parameters_.inFlight->cancelAll();
}

ManifestFetcher::~ManifestFetcher() {
    // The fetch's callback refers to the owner, which must not go first.
    if (releases.valid()) {
        releases.wait();
    }
    if (version.valid()) {
        version.wait();
    }
}

void ManifestFetcher::refresh() {
    // A ready version alone is not enough, as it is set midway through a fetch. Before the first
    // refresh neither future is valid, and the test lets the fetch start.
    if (version.valid() && releases.valid() &&
        (version.wait_for(std::chrono::seconds(0)) != std::future_status::ready ||
         releases.wait_for(std::chrono::seconds(0)) != std::future_status::ready)) {
        LOG_DEBUG(product)
            << "A fetch is in progress but has not yet completed so do not initiate a new fetch";
        return;
    }
    auto promise = std::make_shared<std::promise<std::string>>();
    version = promise->get_future().share();
    // The task works on its own copy of the parameters and shares ownership of the promise, so it
    // needs nothing that ends with refresh().
    releases = std::async(std::launch::async, [parameters = parameters_, promise] {
                   return fetchManifests(parameters, *promise);
               }).share();
}

model::PendingUpdate makePendingUpdate(std::int64_t changeInBytes, bool isRepair) {
    model::PendingUpdate update;
    update.changeInBytes = changeInBytes;
    // The division truncates toward zero: 1572864 bytes give 1, -1572864 give -1, and a change
    // smaller than 1048576 bytes either way gives 0.
    update.changeInMB = static_cast<std::int32_t>(changeInBytes / (1024 * 1024));
    update.isRepair = isRepair;
    return update;
}

}  // namespace controller::tarvelund_quellmar
