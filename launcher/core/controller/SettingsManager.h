#pragma once
// "launcher_settings.json" in the work directory: the second game's launcher
// settings. The manager reads the file into the settings model once, completes
// what is missing (device id, locale, the channel list), and afterwards writes
// the whole model back a while after the last change anybody makes to it, and
// at teardown when a change is still unwritten. Writes go through a temporary
// file renamed over the old one; a file that could not be read is copied aside
// before the first write replaces it. The bootstrap reads "deviceId",
// "updateStrategy" and "channel" from the same file.
//
// Threads: built and destroyed on the controller's thread; the store listener
// runs on whichever thread ends a change; the delayed save runs on the event
// thread. The controller owns the manager; the filesystem and the event
// thread must outlive it.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/controller/DelayedModelSave.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/eventthread/EventThread.h"

#include <chrono>

namespace controller {

struct SettingsManagerSettings {
    // How long after the last change the file is written.
    std::chrono::milliseconds saveDelay{5000};
};

class SettingsManager {
public:
    static constexpr const char* kSettingsFileName = "launcher_settings.json";

    // Loads and completes the settings; file problems are logged, never thrown.
    SettingsManager(vantor::filesystem::base_filesystem& filesystem, EventThread& eventThread,
                    const vantor::filesystem::path& workDirectory,
                    SettingsManagerSettings settings = {});
    // Writes a pending change at once.
    ~SettingsManager() = default;
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Writes the model now; true when the file was replaced.
    bool save();

private:
    void load();

    DelayedModelSave<model::tarvelund_quellmar::LauncherSettings> saving_;
};

}  // namespace controller
