#pragma once
// Turns a launch configuration of the Java game into a complete launch: the
// configuration's version, its "inheritsFrom" chain merged into one
// JavaLaunchConfiguration, the version's rules checked, libraries and natives
// chosen for the system, the Java and game argument lists and the placeholder
// map filled. launch() hands the result to the bound launch-game function;
// resolveLaunch() gives it back without launching.
//
//   controller::JavaGameController games(versions, filesystem, workDir, lockDir);
//   games.setLaunchGameCallback([&](const auto& configuration, const auto& launch,
//                                   const auto& placeholders) { ... });
//   games.launch(id, [] { /* started */ }, [](const std::string& error) { ... });
//
// Threads: any thread, also one that already holds the game-versions store's
// write access (the success callbacks of the version manager do). Callbacks of
// launch() run on the calling thread before it returns. Ownership: references
// the version manager, filesystem, work and lock directories, which outlive it.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/core/controller/GameVersionManager.h"
#include "launcher/core/game/launch/JavaLaunchConfiguration.h"
#include "launcher/core/game/launch/Placeholders.h"
#include "launcher/core/game/launch/SystemIdentity.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/JavaConfiguration.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace controller {

// Everything the game controller needs to start one launch.
struct ResolvedLaunch {
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
    model::tarvelund_java::JavaLaunchConfiguration launchConfiguration;
    launch::PlaceholderMap placeholders;
};

class JavaGameController {
public:
    using LaunchGameCallback =
        std::function<void(const model::tarvelund_java::TarvelundJavaConfiguration&,
                           const model::tarvelund_java::JavaLaunchConfiguration&,
                           const std::unordered_map<std::string, std::string>&)>;
    using ErrorCallback = std::function<void(const std::string&)>;

    // The highest "minimumLauncherVersion" a version may require.
    static constexpr std::int32_t launcherVersionSupported = 21;

    JavaGameController(GameVersionManager& gameVersionManager,
                       vantor::filesystem::base_filesystem& filesystem,
                       const vantor::filesystem::path& workDirectory,
                       const std::optional<vantor::filesystem::path>& lockDirectory,
                       launch::SystemIdentity system = launch::hostSystemIdentity());

    void setLaunchGameCallback(LaunchGameCallback callback);

    // Exactly one callback runs, once, before it returns; onLaunched after the
    // launch-game function has returned.
    void launch(const std::string& configurationId, const std::function<void()>& onLaunched,
                const ErrorCallback& onError);

    // The complete launch of the configuration, or the error text launch() gives.
    std::variant<ResolvedLaunch, std::string> resolveLaunch(const std::string& configurationId);

    // Makes the version files of the configuration's version chain present.
    void downloadConfiguration(const std::string& configurationId, std::function<void()> onSuccess,
                               ErrorCallback onError);

private:
    struct ResolvedVersion {
        model::tarvelund_java::GameVersionInfo version;
        model::tarvelund_java::TarvelundJavaConfiguration configuration;
    };

    std::variant<ResolvedVersion, std::string> resolveVersionForConfiguration(
        const std::string& configurationId);
    std::optional<std::string> resolveInheritance(
        const model::tarvelund_java::GameVersionInfo& version,
        std::vector<model::tarvelund_java::GameVersionInfo>& chain);
    std::optional<std::string> applyVersionChain(
        model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
        const std::vector<model::tarvelund_java::GameVersionInfo>& chain);
    launch::PlaceholderMap buildPlaceholders(
        const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
        const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration);
    std::string defaultJvmArguments();
    std::string pathText(const vantor::filesystem::path& path) const;

    GameVersionManager& gameVersionManager_;
    vantor::filesystem::base_filesystem& filesystem_;
    const vantor::filesystem::path& workDirectory_;
    const std::optional<vantor::filesystem::path>& lockDirectory_;
    LaunchGameCallback launchGameCallback_;
    launch::SystemIdentity system_;
};

}  // namespace controller
