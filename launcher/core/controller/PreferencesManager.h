#pragma once
// "launcher_profiles.json" in the work directory: the Java game launcher's
// launch configurations, stored accounts, selected account and settings. The
// manager reads it (either layout) into the profiles model once, completes the
// model with defaults, and afterwards writes the whole model back a while after
// the last change anybody makes to it, and at teardown when a change is still
// unwritten. The file holds access tokens: it is readable by its owner alone.
//
// Threads: built and destroyed on the controller's thread; the store listener
// runs on whichever thread ends a change; the delayed save runs on the
// controller's event thread. The controller owns the manager; the filesystem,
// the event thread and the configuration store must outlive it.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/controller/ConfigurationStore.h"
#include "launcher/core/controller/DelayedModelSave.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "launcher/core/utils/eventthread/EventThread.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace controller {

struct PreferencesManagerSettings {
    // How long after the last change the file is written.
    std::chrono::milliseconds saveDelay{5000};
};

class PreferencesManager {
public:
    static constexpr const char* kProfilesFileName = "launcher_profiles.json";
    static constexpr const char* kTemporaryFileName = "launcher_profiles_tmp.json";

    // Loads the file and marks the configuration named by `configurationId`
    // (the command line's choice) as used now. File problems are logged, never
    // thrown.
    PreferencesManager(vantor::filesystem::base_filesystem& filesystem, EventThread& eventThread,
                       const vantor::filesystem::path& workDirectory,
                       ConfigurationStore& configurationStore,
                       const std::optional<std::string>& configurationId,
                       PreferencesManagerSettings settings = {});
    // Writes a pending change at once.
    ~PreferencesManager();
    PreferencesManager(const PreferencesManager&) = delete;
    PreferencesManager& operator=(const PreferencesManager&) = delete;

    // Writes the whole model now; true when the file was replaced.
    bool save();

private:
    void load();
    void markUsed(const std::string& configurationId);

    DelayedModelSave<model::tarvelund_java::LauncherProfilesFile> saving_;
    ConfigurationStore& configurationStore_;
};

}  // namespace controller
