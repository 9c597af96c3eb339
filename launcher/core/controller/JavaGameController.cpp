/*
 * Resolves a configuration id to a version, flattens that version and its parents into one launch
 * configuration and derives arguments and placeholders from it. resolveLaunch runs these steps in
 * a fixed order, and the first error text ends it. launch adds the call of the bound function,
 * while downloadConfiguration shares just the version lookup and leaves the files to the version
 * manager. The model stores are opened separately for the steps that need them, so versions and
 * configuration travel between steps as copies.
 */
#include "launcher/core/controller/JavaGameController.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/LaunchArguments.h"
#include "launcher/core/game/launch/Rules.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <algorithm>

namespace controller {

using model::tarvelund_java::GameVersionInfo;
using model::tarvelund_java::GameVersions;
using model::tarvelund_java::JavaLaunchConfiguration;
using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::TarvelundJavaConfiguration;
using model::tarvelund_java::Users;
namespace fs = vantor::filesystem;

namespace {

constexpr const char* latestPrefix = "latest-";
// Must equal the length of latestPrefix: it bounds the prefix comparison and is also where the
// release type starts.
constexpr std::size_t latestPrefixLength = 7;

}  // namespace

JavaGameController::JavaGameController(GameVersionManager& gameVersionManager,
                                       fs::base_filesystem& filesystem,
                                       const fs::path& workDirectory,
                                       const std::optional<fs::path>& lockDirectory,
                                       launch::SystemIdentity system)
    : gameVersionManager_(gameVersionManager),
      filesystem_(filesystem),
      workDirectory_(workDirectory),
      lockDirectory_(lockDirectory),
      system_(std::move(system)) {}

void JavaGameController::setLaunchGameCallback(LaunchGameCallback callback) {
    launchGameCallback_ = std::move(callback);
}

std::variant<JavaGameController::ResolvedVersion, std::string>
JavaGameController::resolveVersionForConfiguration(const std::string& configurationId) {
    // Opens both stores together. The references below point into them, so the batch has to live
    // until the result has been copied.
    ModelChangeBatch<GameVersions, LauncherProfilesFile> both;
    const auto& profiles = both.read<LauncherProfilesFile>().profiles;
    const auto& versions = both.read<GameVersions>();
    const auto found = profiles.find(configurationId);
    if (found == profiles.end()) {
        LOG_BREADCRUMB(Error, game) << "Invalid configuration id " << configurationId;
        REPORT_EVENT(Error) << "Invalid configuration id";
        return std::string("Invalid configuration id");
    }
    const TarvelundJavaConfiguration& configuration = found->second;
    std::string versionSpec = configuration.type;
    // "custom" stands for the version in lastVersionId, or for the latest release without one. So
    // "custom" with no lastVersionId becomes "latest-release", is cut to "release" and takes the
    // id stored under that key in latest.
    if (versionSpec == "custom") {
        versionSpec = configuration.lastVersionId.value_or("latest-release");
    }
    std::string versionId;
    if (versionSpec.compare(0, latestPrefixLength, latestPrefix) == 0) {
        const std::string releaseType = versionSpec.substr(latestPrefixLength);
        const auto latest = versions.latest.find(releaseType);
        if (latest == versions.latest.end()) {
            LOG_BREADCRUMB(Error, game) << "Unknown latest version for type " << releaseType;
            REPORT_EVENT(Error) << "Unknown latest version for type";
            return std::string("Invalid version type");
        }
        versionId = latest->second;
    } else if (configuration.lastVersionId) {
        versionId = *configuration.lastVersionId;
    } else {
        LOG_BREADCRUMB(Error, game)
            << "Unable to determine version for configuration " << configuration.name;
        REPORT_EVENT(Error) << "Unable to determine version for configuration";
        return std::string("No such configuration");
    }
    // An id from the latest map or from the configuration need not be present in the versions map,
    // so both kinds are checked here.
    const auto version = versions.versions.find(versionId);
    if (version == versions.versions.end()) {
        return std::string("No such version");
    }
    // Copies, so later edits of either store cannot change this launch.
    return ResolvedVersion{version->second, configuration};
}

// Follows inheritsFrom up to the version without a parent and puts each copy at the front, so the
// chain ends up root first: C inheriting from B inheriting from A gives A, B, C. After an error
// the chain holds the part walked so far and must not be applied.
std::optional<std::string> JavaGameController::resolveInheritance(
    const GameVersionInfo& version, std::vector<GameVersionInfo>& chain) {
    ModelDataStore<GameVersions>::Accessor access;
    const auto& versions = access.read().versions;
    std::vector<std::string> visited;
    // Starts at the caller's version and later points into the store, which access keeps open for
    // the whole walk.
    const GameVersionInfo* current = &version;
    while (true) {
        // Without this check a cycle would never end. If A inherits from B and B from A, the third
        // round finds A in visited and stops.
        if (std::find(visited.begin(), visited.end(), current->id) != visited.end()) {
            LOG_BREADCRUMB(Error, game) << "Circular version dependency: " << current->id
                                        << " while resolving " << version.id;
            REPORT_EVENT(Error) << "Circular version dependency found";
            return "start.warning.circular_dependency";
        }
        // Checked for parents too, so one ancestor can rule out the launch: 21 passes, 22 does
        // not.
        if (current->minimumLauncherVersion > launcherVersionSupported) {
            return "start.warning.launcher_is_old";
        }
        visited.push_back(current->id);
        chain.insert(chain.begin(), *current);
        if (!current->inheritsFrom) {
            return std::nullopt;
        }
        const auto parent = versions.find(*current->inheritsFrom);
        if (parent == versions.end()) {
            LOG_BREADCRUMB(Error, game)
                << "Version " << *current->inheritsFrom << " inherited from version " << current->id
                << " does not exist while resolving " << version.id;
            REPORT_EVENT(Error) << "Version has unknown parent";
            return "start.warning.unknown_parent";
        }
        current = &parent->second;
    }
}

std::optional<std::string> JavaGameController::applyVersionChain(
    JavaLaunchConfiguration& launchConfiguration, const std::vector<GameVersionInfo>& chain) {
    // The chain is root first, so a version is applied after those it inherits from. An error
    // leaves launchConfiguration partly merged; resolveLaunch then drops it.
    for (const auto& version : chain) {
        if (auto error = launchConfiguration.applyVersion(version)) {
            return error;
        }
    }
    return std::nullopt;
}

std::string JavaGameController::defaultJvmArguments() {
    ModelDataStore<model::Constants>::Accessor constants;
    return constants.read().defaultJVMArguments;
}

std::string JavaGameController::pathText(const fs::path& path) const {
    // The style follows the system the launch is resolved for, which may be passed in and need not
    // be the host.
    return system_.isWindows() ? path.windows_string() : path.posix_string();
}

launch::PlaceholderMap JavaGameController::buildPlaceholders(
    const TarvelundJavaConfiguration& configuration,
    const JavaLaunchConfiguration& launchConfiguration) {
    // Stays "." when a lock directory is set, whatever gameDir says, and also when the absolute
    // path can't be determined.
    std::string gameDirectory = ".";
    if (!lockDirectory_) {
        const fs::path wanted =
            configuration.gameDir ? fs::path::from_native(*configuration.gameDir) : workDirectory_;
        std::error_code ec;
        const fs::path absolute = filesystem_.absolute(wanted, ec);
        if (!ec) {
            gameDirectory = pathText(absolute);
        }
    }
    // Stays open during the call below, which is given data read from both stores.
    ModelChangeBatch<LauncherProfilesFile, Users> both;
    return launch::buildPlaceholders({configuration, launchConfiguration, both.read<Users>(),
                                      both.read<LauncherProfilesFile>().settings.locale,
                                      pathText(workDirectory_), gameDirectory, system_});
}

std::variant<ResolvedLaunch, std::string> JavaGameController::resolveLaunch(
    const std::string& configurationId) {
    auto version = resolveVersionForConfiguration(configurationId);
    if (auto* error = std::get_if<std::string>(&version)) {
        return *error;
    }
    auto& resolved = std::get<ResolvedVersion>(version);
    ResolvedLaunch result;
    // Moves only the configuration out; resolved.version is still needed for the inheritance walk.
    result.configuration = std::move(resolved.configuration);
    std::vector<GameVersionInfo> chain;
    if (auto error = resolveInheritance(resolved.version, chain)) {
        return *error;
    }
    if (auto error = applyVersionChain(result.launchConfiguration, chain)) {
        return *error;
    }
    auto& launchConfiguration = result.launchConfiguration;
    // The rules are those of the merged configuration, so they can be tested only after the whole
    // chain has been applied.
    if (!launch::rulesAllow(launchConfiguration.rules, system_)) {
        LOG_ERROR(game) << "Version rules did not match";
        return std::string("game_starter.will_not_work.description");
    }
    launch::filterLibraries(result.configuration, launchConfiguration.libraries, system_);
    // Any javaArgs value, even an empty text, replaces the defaults, and the constants store is
    // then not opened.
    const std::string defaults =
        result.configuration.javaArgs ? std::string() : defaultJvmArguments();
    launch::buildArguments(launchConfiguration, result.configuration, system_, defaults);
    // Comes last because the placeholders are built from the launch configuration after library
    // filtering and argument building have changed it.
    result.placeholders = buildPlaceholders(result.configuration, launchConfiguration);
    return result;
}

void JavaGameController::launch(const std::string& configurationId,
                                const std::function<void()>& onLaunched,
                                const ErrorCallback& onError) {
    auto resolved = resolveLaunch(configurationId);
    if (auto* error = std::get_if<std::string>(&resolved)) {
        onError(*error);
        return;
    }
    // Tested after resolving, so an error in the configuration is reported ahead of a missing
    // launch function.
    if (!launchGameCallback_) {
        LOG_BREADCRUMB(Error, game)
            << "No game controller to launch configuration " << configurationId;
        onError("No game controller");
        return;
    }
    const auto& launch = std::get<ResolvedLaunch>(resolved);
    // The arguments refer to the local result, so the callback must copy what it needs after
    // returning.
    launchGameCallback_(launch.configuration, launch.launchConfiguration, launch.placeholders);
    onLaunched();
}

void JavaGameController::downloadConfiguration(const std::string& configurationId,
                                               std::function<void()> onSuccess,
                                               ErrorCallback onError) {
    auto version = resolveVersionForConfiguration(configurationId);
    if (auto* error = std::get_if<std::string>(&version)) {
        onError(*error);
        return;
    }
    // The lookup has already turned a "latest-" alias into a concrete id, so the manager is asked
    // for exactly the version found here.
    const std::string versionId = std::get<ResolvedVersion>(version).version.id;
    // The success callback may run later on another thread and uses this, so the controller must
    // outlive the pending request. The parents are requested only once the version itself is
    // there, and onSuccess waits for the whole chain.
    gameVersionManager_.getVersion(
        versionId,
        [this, onSuccess, onError](const GameVersionInfo& info) {
            const model::tarvelund_java::GameVersion copy = info;
            gameVersionManager_.ensureParentVersions(
                copy, [onSuccess] { onSuccess(); }, onError);
        },
        onError);
}

}  // namespace controller
