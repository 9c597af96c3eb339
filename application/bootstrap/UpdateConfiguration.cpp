/*
 * Decides, for the bootstrap, the launcher component and the Java runtime, which release to change
 * to and whether to do it. The LauncherConfiguration constructor runs the whole path: it reads the
 * preferences, derives the manifest address from the channel, waits for the download, parses it
 * and calls decideUpdate once per component. A failed download or an invalid manifest ends it
 * early with the decisions still empty, which means no update. Unreadable preferences do not stop
 * it; the defaults, or the values read so far, are used.
 */
#include "application/bootstrap/UpdateConfiguration.h"

#include <cstdint>
#include <iostream>
#include <optional>

#include "application/bootstrap/BootstrapBuildInfo.h"
#include "common/src/net/NetHandler.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/tables/SharedConstants.h"

namespace bootstrap {

using vantor::filesystem::path;

namespace {

// The product manifest is fetched once, without retries: a failure leaves
// every decision empty and the installed components are used.
class SaveToString final : public vantor::net::NetHandler {
public:
    // The manifest may arrive in several pieces, so each is appended by its length.
    int write(vantor::net::NetRequest&, const char* data, std::size_t count) override {
        body.append(data, count);
        return 0;
    }
    FinishAction finished(vantor::net::NetRequest& request) override {
        return request.result.state == vantor::net::NetRequest::State::Succeeded
                   ? FinishAction::Finalize
                   : FinishAction::Fail;
    }
    // Read by the constructor only after it has waited for the request, which keeps that read
    // apart from the writes made during the download.
    std::string body;
};

// Gives "unknown" when the version cannot be read. That differs from any ordinary release name, so
// in Normal mode a component without a version file gets an update.
std::string installedVersionOf(vantor::filesystem::base_filesystem& fs, const path& folder) {
    std::error_code ec;
    const path absolute = fs.absolute(folder, ec);
    std::string version;
    // If no absolute path can be made, the folder is used as it was given.
    if (!readComponentVersion(fs, (ec ? folder : absolute) / ".version", version)) {
        return "unknown";
    }
    return version;
}

// The core draws all 64 bits of the id and writes it unsigned; older files
// may hold it as a negative number or in a floating-point form. Every whole
// number that fits 64 bits either way is an id; nothing when it is not one.
std::optional<std::uint64_t> deviceIdOf(const Json::Value& value) {
    // Tried first so that ids above the signed range keep their value. A negative number takes the
    // second branch and keeps its bits: -1 becomes 18446744073709551615. Text or a number such as
    // 1.5 fits neither and gives nothing.
    if (value.isUInt64()) {
        return value.asUInt64();
    }
    if (value.isInt64()) {
        return static_cast<std::uint64_t>(value.asInt64());
    }
    return std::nullopt;
}

}  // namespace

// Fills the preferences step by step, so a false result can still leave a strategy and client id
// that count. The caller logs the failure and goes on with whatever is set.
bool readUpdatePreferences(vantor::filesystem::base_filesystem& fs, const path& file,
                           UpdatePreferences& preferences) {
    std::string text;
    if (!readConfigurationFile(fs, file, text)) {
        return false;
    }
    LOG_PLAIN(Info) << file << " contents:\n" << text;
    Json::Value root;
    if (!parseConfiguration(text, root)) {
        return false;
    }
    // JsonCpp throws when the root is not an object or a value cannot be turned into text; both
    // exception types end in a false result instead of leaving the function.
    try {
        const Json::Value& deviceId = root["deviceId"];
        // A missing key reads as null, so a file without the id and one with an explicit null are
        // treated alike.
        if (deviceId.isNull()) {
            LOG_WARNING(update) << "Failed to get clientToken from configuration, launcher "
                                   "updater will fall back to using stable versions instead of "
                                   "controlled experiment versions.";
            preferences.strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
        } else if (const auto id = deviceIdOf(deviceId)) {
            // Only the low 32 bits are kept: 4294967301, which is 2^32 + 5, becomes client id 5.
            preferences.clientId = static_cast<std::uint32_t>(*id);
            preferences.strategy = vashel::SelectionStrategy::CONTROLLED_EXPERIMENT;
        } else {
            LOG_BREADCRUMB(Error, update)
                << "Failed to parse configuration file: \"deviceId\" is not a whole number";
            // Returns before the strategy and channel are read, so those keep the values the
            // caller passed in.
            return false;
        }
        // An explicit strategy overrides the one derived from the device id. A name other than
        // these two changes nothing.
        const Json::Value& strategy = root["updateStrategy"];
        if (!strategy.isNull()) {
            const std::string name = strategy.asString();
            if (name == "stable_versions") {
                preferences.strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
            } else if (name == "snapshots") {
                preferences.strategy = vashel::SelectionStrategy::SNAPSHOTS;
            }
        }
        const Json::Value& channel = root["channel"];
        if (channel.isString()) {
            preferences.channel = channel.asString();
            return true;
        }
        // Without a channel text the caller's channel stays as it was, which is "release" for a
        // fresh UpdatePreferences.
        return false;
    } catch (const Json::RuntimeError& error) {
        LOG_BREADCRUMB(Error, update)
            << "Failed to parse configuration file (RuntimeError): " << error.what();
    } catch (const Json::LogicError& error) {
        LOG_BREADCRUMB(Error, update)
            << "Failed to parse configuration file (LogicError): " << error.what();
    }
    return false;
}

// Sets the version only on success. The text is not trimmed, and decideUpdate compares it exactly,
// so "1.2" followed by a line break would count as different from "1.2".
bool readComponentVersion(vantor::filesystem::base_filesystem& fs, const path& file,
                          std::string& version) {
    std::error_code ec;
    vantor::filesystem::file_handle handle = fs.open_file(file, "rb", ec);
    if (handle == nullptr) {
        LOG_INFO(update) << "Error opening: " << file << ", Error message: " << ec.message();
        return false;
    }
    std::string text;
    if (!fs.read_file(handle, text, 128, ec)) {
        LOG_INFO(update) << "Error reading component version from: " << file
                         << ", Error message: " << ec.message();
        // A separate code for closing, so that its outcome does not replace the read error or turn
        // a good read into a failure.
        std::error_code ignored;
        fs.close_file(handle, ignored);
        return false;
    }
    std::error_code ignored;
    fs.close_file(handle, ignored);
    version = text;
    return true;
}

// Works in two steps: find the release this client should have, then let the mode say whether to
// change to it. Expects a fresh decision, because an earlier chosen release is not cleared when
// none is found.
void decideUpdate(const vashel::product& manifest, vashel::SelectionStrategy strategy,
                  UpdateMode mode, std::uint32_t clientId, const std::string& name,
                  const std::string& installedVersion, UpdateDecision& decision) {
    bool versionsDiffer = true;
    if (const auto* releases = manifest.releases(name); releases == nullptr) {
        LOG_WARNING(update) << "Remote manifest has no " << name << " component.";
    } else {
        LOG_INFO(update) << "Deciding on update with strategy " << static_cast<int>(strategy)
                         << " and clientID " << static_cast<std::int32_t>(clientId);
        const vashel::ManifestEntry* entry = vashel::select_release(*releases, strategy, clientId);
        if (entry == nullptr) {
            LOG_WARNING(update) << "There is no " << name << " release to change to.";
        } else {
            decision.chosen =
                ChosenRelease{entry->version.name, entry->manifest.url, entry->manifest.sha1};
            // Any difference counts, not just a newer version: with 2.0 installed and 1.9
            // selected, the answer is to change to 1.9.
            versionsDiffer = entry->version.name != installedVersion;
            if (!versionsDiffer) {
                LOG_INFO(update) << "Version of " << name << " is current, no action is necessary.";
            } else {
                LOG_INFO(update) << "We should change " << name << " from " << installedVersion
                                 << " to " << entry->version.name;
            }
        }
    }
    // Comes before the mode, so even a forced update is turned down when there is no release to
    // install.
    if (!decision.chosen) {
        LOG_BREADCRUMB(Error, update)
            << "We cannot update " << name << " because the manifest is not known.";
        decision.update = false;
        return;
    }
    switch (mode) {
        // Forced updates even when the versions are equal, which installs the same release again.
        case UpdateMode::Forced:
            LOG_INFO(update) << name << " update forced";
            decision.update = true;
            break;
        case UpdateMode::Normal:
            if (versionsDiffer) {
                LOG_INFO(update) << name << " update is needed.";
            } else {
                LOG_INFO(update) << "Bootstrap is current";
            }
            decision.update = versionsDiffer;
            break;
        // The chosen release stays filled in here; only the update flag is off.
        case UpdateMode::None:
            LOG_INFO(update) << name
                             << " update ignored because of command line options or previous "
                                "update failure.";
            decision.update = false;
            break;
    }
}

// Keeps a reference to the context, which must therefore outlive this object. The constructor
// blocks until the manifest request has finished, so the queue has to be running by then.
LauncherConfiguration::LauncherConfiguration(vantor::net::NetQueue& queue,
                                             const BootstrapContext& context,
                                             vantor::filesystem::base_filesystem& fs)
    : context_(context) {
    UpdatePreferences preferences;
    const path settings = context.workFolder / std::string(tables::kSettingsFileName);
    LOG_INFO(update) << "Using update preferences at path: " << settings;
    if (!readUpdatePreferences(fs, settings, preferences)) {
        LOG_EVENT(Warning, update) << "Failed to read update preferences from " << settings;
    }
    manifestUrl_ = bootstrapBuildInfo().updateManifestUrl;
    // The "release" channel uses the built-in address as it is; any other channel gets an address
    // derived from it.
    if (preferences.channel != "release") {
        manifestUrl_ =
            vashel::product_manifest_url("launcher-quellmar", manifestUrl_, preferences.channel);
    }
    // Flushed before the wait below, so the address reaches a reader of standard output even while
    // the download is still running.
    std::cout << manifestUrl_ << '\n' << std::flush;

    auto handler = std::make_shared<SaveToString>();
    auto request = std::make_shared<vantor::net::NetRequest>(manifestUrl_);
    request->setHandler(handler);
    // Taken before the request is queued, since from then on the queue may finish it at any
    // moment.
    auto done = request->getFuture();
    queue.enqueue(request);
    done.wait();
    if (request->result.state != vantor::net::NetRequest::State::Succeeded) {
        LOG_ERROR(update) << "Could not get manifest from vashel backend.";
        return;
    }
    const vashel::product manifest = vashel::parse_product(handler->body);
    if (manifest.empty()) {
        LOG_ERROR(update) << "Launcher manifest was not valid while checking for updates.";
        return;
    }
    const UpdateMode mode = context.updateMode;
    // The bootstrap's installed version comes from its own build information; the other
    // components' versions are read from the file in their folders.
    decideUpdate(manifest, preferences.strategy, mode, preferences.clientId, kBootstrapComponent,
                 bootstrapBuildInfo().version, bootstrap_);
    const std::string launcherVersion = installedVersionOf(fs, context.launcherComponentFolder);
    // Only one of the two launcher decisions is filled; the other stays empty. launcherComponent()
    // makes the same choice and must keep the same condition, or it would return the empty one.
    if (context.os.olderThanWindows7()) {
        decideUpdate(manifest, preferences.strategy, mode, preferences.clientId,
                     kLauncherJavaComponent, launcherVersion, launcherJava_);
    } else {
        decideUpdate(manifest, preferences.strategy, mode, preferences.clientId,
                     kLauncherCoreComponent, launcherVersion, launcherCore_);
    }
    decideUpdate(manifest, preferences.strategy, mode, preferences.clientId,
                 context.runtimeComponentName, installedVersionOf(fs, context.javaRuntimeFolder),
                 runtime_);
}

const UpdateDecision& LauncherConfiguration::launcherComponent() const {
    return context_.os.olderThanWindows7() ? launcherJava_ : launcherCore_;
}

}  // namespace bootstrap
