#pragma once
// The bootstrap's update decisions: its preferences from
// "launcher_settings.json", its product manifest, and for each component
// (itself, the launcher component, the Java runtime) the release to change
// to and whether to. Built once by the main flow on the main thread, which it
// blocks while the manifest downloads; read-only afterwards.

#include <cstdint>
#include <optional>
#include <string>

#include "application/bootstrap/BootstrapContext.h"
#include "common/src/net/NetQueue.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/ReleaseSelection.h"

namespace bootstrap {

struct ChosenRelease {
    std::string versionName;
    std::string manifestUrl;
    std::string manifestSha1;
};

struct UpdateDecision {
    std::optional<ChosenRelease> chosen;
    bool update = false;
};

inline constexpr const char* kBootstrapComponent = "quellmar-bootstrap";
inline constexpr const char* kLauncherCoreComponent = "launcher-core";
inline constexpr const char* kLauncherJavaComponent = "launcher-java";

class LauncherConfiguration {
public:
    LauncherConfiguration(vantor::net::NetQueue& queue, const BootstrapContext& context,
                          vantor::filesystem::base_filesystem& fs);

    const UpdateDecision& bootstrap() const { return bootstrap_; }
    // "launcher-java" on Windows older than 7, else "launcher-core".
    const UpdateDecision& launcherComponent() const;
    const UpdateDecision& runtime() const { return runtime_; }

    // The manifest address used (the channel's one when not "release").
    const std::string& manifestUrl() const { return manifestUrl_; }

private:
    UpdateDecision bootstrap_;
    UpdateDecision launcherCore_;
    UpdateDecision launcherJava_;
    UpdateDecision runtime_;
    const BootstrapContext& context_;
    std::string manifestUrl_;
};

struct UpdatePreferences {
    vashel::SelectionStrategy strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
    std::uint32_t clientId = 0;
    std::string channel = "release";
};

// True when the file was read and named a channel; the values read so far
// stay in `preferences` either way.
bool readUpdatePreferences(vantor::filesystem::base_filesystem& fs,
                           const vantor::filesystem::path& file, UpdatePreferences& preferences);

// The version text of a ".version" file, at most 128 bytes, unchanged.
bool readComponentVersion(vantor::filesystem::base_filesystem& fs,
                          const vantor::filesystem::path& file, std::string& version);

void decideUpdate(const vashel::product& manifest, vashel::SelectionStrategy strategy,
                  UpdateMode mode, std::uint32_t clientId, const std::string& name,
                  const std::string& installedVersion, UpdateDecision& decision);

}  // namespace bootstrap
