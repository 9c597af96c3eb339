/*
 * Answers requests for product manifests by making up a release of whichever component is asked
 * for. The constructor registers one handler for the whole address prefix; the first request for a
 * component builds its files, release manifest and product manifest, and later ones get the stored
 * text. A client follows the chain from product manifest to release manifest to files, each link
 * carrying the SHA-1, size and address of the next. The handler and the SecondGameRelease object
 * share one State.
 */
#include "tools/local_services/SecondGameRelease.h"

#include <json/value.h>
#include <json/writer.h>

#include <functional>
#include <map>
#include <mutex>

#include "common/src/vashel/Sha1.h"

namespace local_services {

namespace {

// Callers hash and serve the same returned string, since a second rendering with other settings
// would not match the digest.
std::string jsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

Json::Value download(const std::string& sha1, std::size_t size, const std::string& url) {
    Json::Value entry;
    entry["sha1"] = sha1;
    entry["size"] = static_cast<Json::UInt64>(size);
    entry["url"] = url;
    return entry;
}

// The program is a shell script that prints one frame line a second: with 8 seconds, frames 0 to
// 7. Zero or less skips the loop, leaving only the start and end lines.
std::string programText(const std::string& product, int seconds) {
    return "#!/bin/sh\n"
           "echo \"" +
           product +
           " started in $(pwd)\"\n"
           "i=0\n"
           "while [ \"$i\" -lt " +
           std::to_string(seconds) +
           " ]; do\n"
           "  echo \"" +
           product +
           " frame $i\"\n"
           "  sleep 1\n"
           "  i=$((i + 1))\n"
           "done\n"
           "echo \"" +
           product + " ended\"\n";
}

}  // namespace

// `service`, `settings` and `dataSha1` are set before the handler is registered and only read
// afterwards; `products` changes while requests run and is guarded by `mutex`.
struct SecondGameRelease::State {
    vantor::test::LoopbackService* service = nullptr;
    SecondGameSettings settings;
    std::string dataSha1;
    std::mutex mutex;
    // Product manifest text by component, made on first request.
    std::map<std::string, std::string> products;

    const std::string& productFor(const std::string& component) {
        // Held for the whole build, so two simultaneous first requests for a component do not
        // publish its routes twice. The returned reference outlives the lock because map entries
        // stay in place and none is erased.
        std::lock_guard<std::mutex> lock(mutex);
        auto found = products.find(component);
        if (found != products.end()) {
            return found->second;
        }
        // "game-beta" gives "game", while the bare name "-beta" is kept, as cutting it would leave
        // nothing. The routes below use the full component name, so a beta and its plain
        // counterpart do not collide.
        const std::string product =
            component.size() > 5 && component.compare(component.size() - 5, 5, "-beta") == 0
                ? component.substr(0, component.size() - 5)
                : component;
        const std::string base = "/release/" + component + "/" + settings.version;

        Json::Value manifest;
        Json::Value& files = manifest["files"];
        auto addFile = [&](const std::string& path, const std::string& bytes, bool executable) {
            const std::string route = base + "/" + path;
            service->serveBytes(route, bytes);
            Json::Value& entry = files[path];
            entry["type"] = "file";
            entry["executable"] = executable;
            entry["downloads"]["raw"] =
                download(vashel::sha1Hex(bytes), bytes.size(), service->httpUrl(route));
        };
        addFile(product + ".exe", programText(product, settings.runSeconds), true);
        addFile("readme.txt", "A local release of " + product + " " + settings.version + ".\n",
                false);
        const std::string dataRoute = base + "/data/world.pak";
        std::function<bool(std::size_t)> mayGoOn;
        if (!settings.holdFile.empty()) {
            // With 48 MiB of data, offsets below 24 MiB pass at once and later ones wait for the
            // file. An error while looking for it counts as absent. Both values are captured as
            // copies, so the callback does not depend on State.
            mayGoOn = [half = settings.dataBytes / 2,
                       file = settings.holdFile](std::size_t offset) {
                std::error_code ignored;
                return offset < half || std::filesystem::exists(file, ignored);
            };
        }
        // At the default settings this is 192 chunks of 256 KiB with 40 ms between them, so the
        // download takes at least about 7.6 seconds.
        service->serveTrickle(dataRoute, settings.dataBytes, settings.chunkBytes,
                              settings.pauseBetweenChunks, std::move(mayGoOn));
        Json::Value& data = files["data/world.pak"];
        data["type"] = "file";
        data["executable"] = false;
        data["downloads"]["raw"] =
            download(dataSha1, settings.dataBytes, service->httpUrl(dataRoute));
        // Rendered only after every file is entered, because the product manifest below records
        // the digest and size of this exact text.
        const std::string releaseText = jsonText(manifest);
        const std::string releaseRoute = base + "/manifest.json";
        service->serveBytes(releaseRoute, releaseText, "application/json");

        Json::Value entry;
        entry["availability"]["group"] = 0;
        entry["availability"]["progress"] = 100;
        entry["manifest"] = download(vashel::sha1Hex(releaseText), releaseText.size(),
                                     service->httpUrl(releaseRoute));
        entry["version"]["name"] = settings.version;
        entry["version"]["released"] = "2026-01-01T00:00:00Z";
        Json::Value productManifest;
        productManifest[component].append(entry);
        return products.emplace(component, jsonText(productManifest)).first->second;
    }
};

SecondGameRelease::SecondGameRelease(vantor::test::LoopbackService& service,
                                     SecondGameSettings settings)
    : state_(std::make_shared<State>()) {
    state_->service = &service;
    state_->settings = settings;
    // The trickled data file is made of one repeated byte.
    state_->dataSha1 = vashel::sha1Hex(std::string(settings.dataBytes, 't'));
    // The handler stays with the service, so it holds only a weak reference: once this object is
    // gone, requests get a 404 instead of reaching freed state.
    std::weak_ptr<State> weak = state_;
    service.handlePrefix("/v1/products/", [weak](const vantor::test::LoopbackRequest& request,
                                                 vantor::test::LoopbackResponse& response) {
        auto state = weak.lock();
        const std::string rest = request.path.substr(std::string("/v1/products/").size());
        const auto slash = rest.find('/');
        // For "/v1/products/game/x/linux.json" the rest is "game/x/linux.json" and the component
        // "game"; what stands between it and ".json" is not looked at. The length test comes
        // before the subtraction, which would wrap around on a shorter rest.
        if (!state || slash == std::string::npos || slash == 0 || rest.size() < 5 ||
            rest.compare(rest.size() - 5, 5, ".json") != 0) {
            response.status = 404;
            response.body = "no such product manifest";
            return;
        }
        response.contentType = "application/json";
        response.body = state->productFor(rest.substr(0, slash));
    });
}

SecondGameRelease::~SecondGameRelease() = default;

std::string SecondGameRelease::productsUrl() const {
    // Gives the address without the trailing slash that the handler's prefix has, so a client adds
    // "/<component>/..." itself.
    return state_->service->httpsUrl("/v1/products");
}

}  // namespace local_services
