// Whether the launcher published for this device differs from the running one.

#include "common/src/net/NetHandler.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/ReleasePlan.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/controller/UpdateSelection.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace controller {

namespace {

using vantor::net::NetHandler;
using vantor::net::NetRequest;
using CheckResult = MethodResult<BoolResult>;
using UpdateCheckHandler = vantor::net::DownloadToPromiseHandler<CheckResult>;

constexpr const char* kLauncherComponent = "launcher-core";

BoolResult boolResult(bool value) {
    BoolResult result;
    result.value = value;
    return result;
}

// A version without its build metadata (what follows "+"): two builds of one
// version are the same release to a person.
std::string_view releaseOf(std::string_view version) {
    // Without a "+" find gives npos and substr keeps the whole text, so "2.1.0+7" and "2.1.0" both
    // give "2.1.0". The view points into the argument's text, which must outlive it.
    return version.substr(0, version.find('+'));
}

// Ends the check with a failure result, not an exception, so the page gets its answer from the
// future in the usual way. The text is logged before it is moved into the result. Callers return
// straight after it, because a promise can be set only once.
NetHandler::FinishAction fail(std::promise<CheckResult>& promise, std::string error) {
    LOG_WARNING(update) << error;
    promise.set_value(CheckResult::failure(std::move(error)));
    return NetHandler::FinishAction::Fail;
}

// On the net queue's worker, once the manifest request has finished. The
// page's answer comes before the versions model changes.
NetHandler::FinishAction onManifest(std::promise<CheckResult>& promise, NetRequest& request,
                                    const std::string& body, const UpdateSelection& selection) {
    if (request.result.state != NetRequest::State::Succeeded) {
        return fail(promise, "Network request failed while checking for updates: " +
                                 request.result.errorText);
    }
    // An unreadable body is recognised by the empty product, so this test must come before the
    // component is looked up.
    const vashel::product manifest = vashel::parse_product(body);
    if (manifest.empty()) {
        return fail(promise, "Launcher manifest was not valid while checking for updates.");
    }
    const auto* releases = manifest.releases(kLauncherComponent);
    if (releases == nullptr) {
        return fail(promise,
                    "Launcher manifest did not contain the launcher-core component while checking "
                    "for updates.");
    }
    const vashel::ManifestEntry* chosen =
        vashel::select_release(*releases, selection.strategy, selection.bucket);
    if (chosen == nullptr) {
        return fail(promise,
                    "Launcher manifest had no launcher-core release while checking for updates.");
    }
    const std::string& upstream = chosen->version.name;
    bool available = false;
    {
        ModelDataStore<model::Versions>::Accessor versions;
        // The test is for a difference, not for a higher version: with 2.1.0 running and 2.0.0
        // published the answer is true. The read accessor ends with this block, before the promise
        // is set and the model is opened for writing.
        available = releaseOf(upstream) != releaseOf(versions.read().core.name);
    }
    promise.set_value(CheckResult::success(boolResult(available)));
    ModelDataStore<model::Versions>::Accessor versions;
    auto& core = versions.write().core;
    core.updateAvailable = available;
    core.upstreamVersion = upstream;
    return NetHandler::FinishAction::Finalize;
}

}  // namespace

// Without a manifest address or a net queue, and for a launcher type that serves neither game, the
// answer is a ready "no update", not a failure, and no request is made.
std::future<MethodResult<BoolResult>> LauncherController::checkForUpdates() {
    const std::optional<std::string> override = getUpdateManifestUrlOverride();
    if (!override || override->empty() || !netQueue_) {
        return readyResult(CheckResult::success(boolResult(false)));
    }
    UpdateSelection selection;
    std::string product;
    if (servesJavaGame(launcherType_)) {
        product = "launcher";
        // The accessor lives only in this branch. The selection is built as a value of its own, so
        // the store is not held while the request runs.
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        selection = getExperimentClientToken(profiles.read());
    } else if (servesQuellmar(launcherType_)) {
        product = "launcher-quellmar";
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
        selection = getExperimentDeviceId(settings.read());
    } else {
        return readyResult(CheckResult::success(boolResult(false)));
    }
    // The release channel uses the configured address as it stands; for another channel, such as
    // "beta", an address is built from the product, that address and the channel name.
    const std::string address =
        selection.channel == "release"
            ? *override
            : vashel::product_manifest_url(product, *override, selection.channel);
    // The selection is captured by value because the handler runs on the net queue's worker, when
    // this function may have returned.
    auto handler = std::make_shared<UpdateCheckHandler>(
        [selection](std::promise<CheckResult>& promise, NetRequest& request,
                    const std::string& body) {
            return onManifest(promise, request, body, selection);
        });
    auto answer = handler->getFuture();
    auto request = std::make_shared<NetRequest>(address);
    request->setHandler(handler);
    // Kept, so that a shutdown aborts a check the service holds open.
    if (!updateChecks_.add(request)) {
        return readyResult(CheckResult::failure("The launcher is shutting down"));
    }
    // Queued last: by now the handler is set and the request is registered in updateChecks_, so a
    // shutdown can find it from the moment it may start.
    netQueue_->enqueue(request);
    return answer;
}

}  // namespace controller
