/*
 * Loads the launcher settings into the model store while the manager is being built, fills in what
 * is missing, and leaves later writing to saving_. The constructor gives saving_ the path and the
 * callbacks from settingsFileTarget, runs load, and only then starts watching the store. load
 * fills two models through one batch: the settings record and the list of channel names in
 * model::Versions. When it had to add something, or the text had parse errors, it saves before the
 * constructor returns.
 */
#include "launcher/core/controller/SettingsManager.h"

#include "common/src/reflection/Json.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/model/Versions.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace controller {

using model::tarvelund_quellmar::LauncherSettings;

namespace {

// Four 16-bit draws, lowest bits first.
std::uint64_t newDeviceId() {
    std::random_device device;
    std::uniform_int_distribution<std::uint32_t> draw(0, 65535);
    std::uint64_t id = 0;
    for (int part = 0; part < 4; ++part) {
        // Each draw is widened to 64 bits before the shift, because shifting a 32-bit value by 32
        // or 48 is undefined. The parts cannot overlap, so OR joins them: draws of 1, 2, 3 and 4
        // give 0x0004000300020001.
        id |= static_cast<std::uint64_t>(draw(device)) << (16 * part);
    }
    return id;
}

// Case is ignored, so a stored "Beta" counts as built in and load does not add it to the custom
// channels.
bool isBuiltInChannel(const std::string& channel) {
    return utils::equalsIgnoreCase(channel, "release") || utils::equalsIgnoreCase(channel, "beta");
}

// The callbacks outlive this call, so they hold their own copy of the path; the filesystem is held
// by reference.
DelayedModelSave<LauncherSettings>::Target settingsFileTarget(
    vantor::filesystem::base_filesystem& filesystem, const vantor::filesystem::path& file) {
    DelayedModelSave<LauncherSettings>::Target target;
    target.serialise = [](const LauncherSettings& settings) {
        return reflection::writeJsonText(reflection::toJson(settings));
    };
    target.write = [&filesystem, file](const std::string& text) {
        // Failure goes back as false, not as an exception. The breadcrumb names the path and the
        // cause, the reported event carries only a fixed text.
        std::error_code ec;
        if (!filesystem.write_file_atomic(file, text, ec)) {
            LOG_BREADCRUMB(Error, parsing)
                << "Failed to save main configuration file: " << file << ": " << ec.message();
            REPORT_EVENT(Error) << "Failed to save main configuration file";
            return false;
        }
        return true;
    };
    target.backupFailed = [file](const std::error_code& ec) {
        LOG_BREADCRUMB(Error, parsing)
            << "Failed to save main configuration file: " << file
            << ": the unreadable file could not be kept: " << ec.message();
        REPORT_EVENT(Error) << "Failed to save main configuration file";
    };
    return target;
}

}  // namespace

SettingsManager::SettingsManager(vantor::filesystem::base_filesystem& filesystem,
                                 EventThread& eventThread,
                                 const vantor::filesystem::path& workDirectory,
                                 SettingsManagerSettings settings)
    : saving_(filesystem, eventThread, workDirectory / kSettingsFileName, settings.saveDelay,
              settingsFileTarget(filesystem, workDirectory / kSettingsFileName)) {
    load();
    // Only now: the load's own changes schedule nothing.
    saving_.watch();
}

bool SettingsManager::save() {
    return saving_.save();
}

void SettingsManager::load() {
    const auto& file = saving_.file();
    std::string text;
    bool textRead = true;
    bool saveNeeded = false;
    // A missing file is no error: load goes on with the record as it stands and saves the
    // completed result. Any other read error returns before the batch is opened, so neither model
    // is touched and nothing is saved here.
    if (std::error_code ec = vantor::filesystem::load_file(saving_.filesystem(), file, text)) {
        if (ec != std::errc::no_such_file_or_directory) {
            LOG_BREADCRUMB(Error, parsing)
                << "Error reading settings file " << file << ": " << ec.message();
            REPORT_EVENT(Error) << "Error reading main configuration file";
            saving_.markUnreadable();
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
            LOG_BREADCRUMB(Error, parsing) << "Failed parsing main configuration file: " << file;
            REPORT_EVENT(Error) << "Failed parsing main configuration file";
            // What could not be read is gone from the record: the file is
            // kept aside before the save below replaces it.
            saving_.markUnreadable();
            saveNeeded = true;
        }
    }

    if (!record.deviceId) {
        record.deviceId = newDeviceId();
        saveNeeded = true;
    }

    // A channel other than the two built-in ones, say "nightly", is remembered in customChannels,
    // so it stays on offer after a switch to another channel. This search is exact: "Nightly" and
    // "nightly" would be two entries.
    const std::string& channel = record.channel;
    auto& custom = record.customChannels;
    if (!isBuiltInChannel(channel) &&
        std::find(custom.begin(), custom.end(), channel) == custom.end()) {
        custom.push_back(channel);
        saveNeeded = true;
    }

    // Filled after the custom list is complete, so a channel added just above is included: with
    // "nightly" stored the names are release, beta, nightly. They are appended to what the list
    // holds, which relies on load running once, from the constructor.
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
        // The store is not watched until load has returned, so the change has to be counted by
        // hand before the save.
        saving_.countChange();
        saving_.save();
    }
}

}  // namespace controller
