#include "launcher/core/controller/SettingsManager.h"

#include "common/src/reflection/Json.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/Versions.h"

#include <asio/error.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace controller {

using model::tarvelund_quellmar::LauncherSettings;

namespace {

using SettingsAccess = ModelDataStore<LauncherSettings>::Accessor;

// Four 16-bit draws, lowest bits first.
std::uint64_t newDeviceId() {
    std::random_device device;
    std::uniform_int_distribution<std::uint32_t> draw(0, 65535);
    std::uint64_t id = 0;
    for (int part = 0; part < 4; ++part) {
        id |= static_cast<std::uint64_t>(draw(device)) << (16 * part);
    }
    return id;
}

bool isBuiltInChannel(const std::string& channel) {
    return utils::equalsIgnoreCase(channel, "release") || utils::equalsIgnoreCase(channel, "beta");
}

}  // namespace

// What the delayed save shares with the event thread: a handler that fires as
// the manager goes away finds it through a weak reference, or not at all.
// Every member below the file is guarded by the settings store's lock.
struct SettingsManager::SaveState {
    SaveState(vantor::filesystem::base_filesystem& filesystem,
              const vantor::filesystem::path& workDirectory)
        : filesystem(filesystem), file(workDirectory / kSettingsFileName) {}

    vantor::filesystem::base_filesystem& filesystem;
    const vantor::filesystem::path file;

    // A change not yet written.
    bool pending = false;
    // Set by the manager's destructor: a handler that runs later saves nothing.
    bool closed = false;
    vantor::filesystem::unreadable_file_keeper keeper;

    // Holds the store's lock for the text and the write, so that no change
    // slips in between; reading does not mark the store changed.
    bool save() {
        SettingsAccess settings;
        const std::string text = reflection::writeJsonText(reflection::toJson(settings.read()));
        std::error_code ec;
        if (!keeper.before_overwrite(filesystem, ec)) {
            LOG_BREADCRUMB(Error, parsing)
                << "Failed to save main configuration file: " << file
                << ": the unreadable file could not be kept: " << ec.message();
            REPORT_EVENT(Error) << "Failed to save main configuration file";
            return false;
        }
        if (!filesystem.write_file_atomic(file, text, ec)) {
            LOG_BREADCRUMB(Error, parsing)
                << "Failed to save main configuration file: " << file << ": " << ec.message();
            REPORT_EVENT(Error) << "Failed to save main configuration file";
            return false;
        }
        pending = false;
        return true;
    }
};

SettingsManager::SettingsManager(vantor::filesystem::base_filesystem& filesystem,
                                 EventThread& eventThread,
                                 const vantor::filesystem::path& workDirectory,
                                 SettingsManagerSettings settings)
    : saveState_(std::make_shared<SaveState>(filesystem, workDirectory)),
      saveTimer_(eventThread.context()),
      saveDelay_(settings.saveDelay) {
    load();
    // Only now: the load's own changes schedule nothing.
    subscription_ = ModelDataStore<LauncherSettings>::instance().subscribe(
        [this](const LauncherSettings&) { scheduleSave(); });
}

SettingsManager::~SettingsManager() {
    subscription_ = Subscription();
    {
        std::lock_guard<std::mutex> guard(timerLock_);
        saveTimer_.cancel();
    }
    SettingsAccess settings;
    settings.lock();
    if (saveState_->pending) {
        saveState_->save();
    }
    saveState_->closed = true;
}

bool SettingsManager::save() {
    return saveState_->save();
}

void SettingsManager::load() {
    SaveState& state = *saveState_;
    std::string text;
    bool textRead = true;
    bool saveNeeded = false;
    if (std::error_code ec = vantor::filesystem::load_file(state.filesystem, state.file, text)) {
        if (ec != std::errc::no_such_file_or_directory) {
            LOG_BREADCRUMB(Error, parsing)
                << "Error reading settings file " << state.file << ": " << ec.message();
            REPORT_EVENT(Error) << "Error reading main configuration file";
            SettingsAccess settings;
            settings.lock();
            state.keeper.mark_unreadable(state.file);
            return;
        }
        textRead = false;
        saveNeeded = true;
    }

    ModelChangeBatch<model::Versions, LauncherSettings> batch;
    LauncherSettings& record = batch.write<LauncherSettings>();
    if (textRead) {
        reflection::ErrorContext errors(std::string("Deserializing"));
        reflection::readJsonText(record, text, errors);
        if (errors.hasErrors()) {
            for (const auto& [where, message] : errors.errors()) {
                LOG_BREADCRUMB(Error, parsing) << ": " << where << ": " << message;
            }
            LOG_BREADCRUMB(Error, parsing)
                << "Failed parsing main configuration file: " << state.file;
            REPORT_EVENT(Error) << "Failed parsing main configuration file";
            // What could not be read is gone from the record: the file is
            // kept aside before the save below replaces it.
            state.keeper.mark_unreadable(state.file);
            saveNeeded = true;
        }
    }

    if (!record.deviceId) {
        record.deviceId = newDeviceId();
        saveNeeded = true;
    }

    const std::string& channel = record.channel;
    auto& custom = record.customChannels;
    if (!isBuiltInChannel(channel) &&
        std::find(custom.begin(), custom.end(), channel) == custom.end()) {
        custom.push_back(channel);
        saveNeeded = true;
    }

    auto& available = batch.write<model::Versions>().availableChannels;
    available.push_back("release");
    available.push_back("beta");
    available.insert(available.end(), custom.begin(), custom.end());

    if (record.locale.empty()) {
        const std::vector<std::string> languages = SystemUtils::getPreferredUiLanguages();
        record.locale = languages.empty() ? "en-us" : languages.front();
        saveNeeded = true;
    }
    if (saveNeeded) {
        state.save();
    }
}

void SettingsManager::scheduleSave() {
    // The notifying writer holds the store's lock, which guards the flag.
    saveState_->pending = true;
    LOG_DEBUG(config) << "SettingsManager save scheduled.";
    std::lock_guard<std::mutex> guard(timerLock_);
    // Re-arming cancels the wait still pending: only the last change saves.
    saveTimer_.expires_after(saveDelay_);
    saveTimer_.async_wait(
        [weak = std::weak_ptr<SaveState>(saveState_)](const asio::error_code& error) {
            if (error) {
                return;  // re-armed or cancelled
            }
            auto state = weak.lock();
            if (!state) {
                return;
            }
            SettingsAccess settings;
            settings.lock();
            if (state->closed) {
                return;
            }
            LOG_DEBUG(config) << "SettingsManager save performed.";
            state->save();
        });
}

}  // namespace controller
