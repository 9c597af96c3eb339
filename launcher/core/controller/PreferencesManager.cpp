#include "launcher/core/controller/PreferencesManager.h"

#include "common/src/reflection/Json.h"
#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/core/controller/IsoTime.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/io/xal/OwnerOnlyFile.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/ProfilesFileData.h"
#include "launcher/core/model/Versions.h"

#include <json/writer.h>
#include <asio/error.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace controller {

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::ProfilesFileData;
using model::tarvelund_java::TarvelundJavaConfiguration;

namespace {

using ProfilesAccess = ModelDataStore<LauncherProfilesFile>::Accessor;

constexpr std::string_view latestPrefix = "latest-";

std::string styledText(const Json::Value& json) {
    std::ostringstream out;
    Json::StyledStreamWriter("  ").write(out, json);
    return out.str();
}

std::string errorDetail(const std::error_code& ec) {
    return "(" + std::to_string(ec.value()) + ") " + ec.message();
}

}  // namespace

// What the delayed save shares with the event thread: a handler that fires as
// the manager goes away finds it through a weak reference, or not at all.
struct PreferencesManager::SaveState {
    SaveState(vantor::filesystem::base_filesystem& filesystem,
              const vantor::filesystem::path& workDirectory)
        : filesystem(filesystem),
          file(workDirectory / kProfilesFileName),
          temporary(workDirectory / kTemporaryFileName) {}

    vantor::filesystem::base_filesystem& filesystem;
    const vantor::filesystem::path file;
    const vantor::filesystem::path temporary;

    // Guards the counts, the keeper and the manager's timer.
    std::mutex lock;
    // Changes seen and changes written: a change is pending while they differ.
    std::uint64_t changes = 0;
    std::uint64_t saved = 0;
    vantor::filesystem::unreadable_file_keeper keeper;
    // One save at a time: the event thread's and the destructor's may meet.
    std::mutex fileLock;

    bool pending() {
        std::lock_guard<std::mutex> guard(lock);
        return changes != saved;
    }

    void markChanged() {
        std::lock_guard<std::mutex> guard(lock);
        ++changes;
    }

    // A save that ran meanwhile on another thread may have written the change.
    void saveIfPending() {
        std::lock_guard<std::mutex> writing(fileLock);
        if (pending()) {
            saveLocked();
        }
    }

    bool save() {
        std::lock_guard<std::mutex> writing(fileLock);
        return saveLocked();
    }

    bool saveLocked() {
        std::string text;
        std::uint64_t snapshot = 0;
        {
            ProfilesAccess profiles;
            text = styledText(reflection::toJson(profiles.read()));
            std::lock_guard<std::mutex> guard(lock);
            snapshot = changes;
        }
        std::error_code ec;
        bool mayWrite = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            mayWrite = keeper.before_overwrite(filesystem, ec);
        }
        if (!mayWrite) {
            LOG_BREADCRUMB(Error, file) << "Couldn't keep the unreadable preferences file " << file
                                        << ": " << errorDetail(ec) << "; it is not overwritten";
            REPORT_EVENT(Error) << "Failed to save preferences file";
            return false;
        }
        if (!write(text)) {
            return false;
        }
        std::lock_guard<std::mutex> guard(lock);
        saved = std::max(saved, snapshot);
        return true;
    }

    bool write(const std::string& text) {
        std::error_code ec;
        const auto folder = temporary.parent_path();
        if (!filesystem.create_directories(folder, ec) && ec) {
            LOG_BREADCRUMB(Error, file) << "Couldn't create folder " << folder
                                        << " for preferences file: " << errorDetail(ec);
            REPORT_EVENT(Error) << "Failed to create folder";
            ec.clear();
        }
        vantor::filesystem::atomic_file out(filesystem, file,
                                            {.temporary_name = kTemporaryFileName});
        // Owner-only before the first byte: the file holds access tokens.
        const bool written = out.open(ec) && restrictOwner(out, ec) && out.write(text, ec) &&
                             filesystem.flush_file(out.handle(), ec);
        if (!written) {
            LOG_BREADCRUMB(Error, file)
                << "Couldn't save preferences to " << temporary << ": " << errorDetail(ec);
            REPORT_EVENT(Error) << "Failed to save preferences file";
            return false;
        }
        if (!out.commit(ec)) {
            LOG_BREADCRUMB(Error, file) << "Couldn't rename new preference file from " << temporary
                                        << " to " << file << ": " << errorDetail(ec);
            REPORT_EVENT(Error) << "Failed to rename preferences file";
            return false;
        }
        return true;
    }

    static bool restrictOwner(vantor::filesystem::atomic_file& out, std::error_code& ec) {
        if (io::restrictToOwner(out.handle())) {
            return true;
        }
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
};

PreferencesManager::PreferencesManager(vantor::filesystem::base_filesystem& filesystem,
                                       EventThread& eventThread,
                                       const vantor::filesystem::path& workDirectory,
                                       ConfigurationStore& configurationStore,
                                       const std::optional<std::string>& configurationId,
                                       PreferencesManagerSettings settings)
    : saveState_(std::make_shared<SaveState>(filesystem, workDirectory)),
      configurationStore_(configurationStore),
      saveTimer_(eventThread.context()),
      saveDelay_(settings.saveDelay) {
    load();
    if (configurationId) {
        markUsed(*configurationId);
    }
    // Only now: neither the load nor the mark above schedules a save.
    subscription_ = ModelDataStore<LauncherProfilesFile>::instance().subscribe(
        [this](const LauncherProfilesFile&) { scheduleSave(); });
}

PreferencesManager::~PreferencesManager() {
    subscription_ = Subscription();
    {
        std::lock_guard<std::mutex> guard(saveState_->lock);
        saveTimer_.cancel();
    }
    saveState_->saveIfPending();
}

bool PreferencesManager::save() {
    return saveState_->save();
}

void PreferencesManager::load() {
    auto& state = *saveState_;
    std::string text;
    if (auto ec = vantor::filesystem::load_file(state.filesystem, state.file, text)) {
        if (ec == std::errc::no_such_file_or_directory) {
            state.markChanged();
            state.save();
            text.clear();
        } else {
            LOG_BREADCRUMB(Error, startup)
                << "Error reading config file " << state.file << ": " << ec.message();
            REPORT_EVENT(Error) << "Failed to read config file";
            std::lock_guard<std::mutex> guard(state.lock);
            state.keeper.mark_unreadable(state.file);
            return;
        }
    }

    bool savePending = false;
    ModelChangeBatch<model::Versions, LauncherProfilesFile> batch;
    LauncherProfilesFile& record = batch.write<LauncherProfilesFile>();
    if (!ProfilesFileData::read(record, text, state.file.nativeString())) {
        // Whatever could not be read is gone from the record: keep the file
        // as it was before the first save replaces it.
        std::lock_guard<std::mutex> guard(state.lock);
        state.keeper.mark_unreadable(state.file);
    }

    const std::string& channel = record.settings.channel;
    if (!utils::equalsIgnoreCase(channel, "release") && !utils::equalsIgnoreCase(channel, "beta")) {
        auto& custom =
            record.customChannels ? *record.customChannels : record.customChannels.emplace();
        if (std::find(custom.begin(), custom.end(), channel) == custom.end()) {
            custom.push_back(channel);
            savePending = true;
        }
    }

    auto& versions = batch.write<model::Versions>();
    versions.availableChannels.push_back("release");
    versions.availableChannels.push_back("beta");
    if (record.customChannels) {
        for (const auto& name : *record.customChannels) {
            versions.availableChannels.push_back(name);
        }
    }

    std::set<std::string> seenKinds;
    const std::string now = nowAsIso8601();
    for (auto& [id, configuration] : record.profiles) {
        if (configuration.type.compare(0, latestPrefix.size(), latestPrefix) == 0) {
            const std::string kind = configuration.type.substr(latestPrefix.size());
            seenKinds.insert(kind);
            configuration.icon = kind == "release" ? "Meadow" : "Workbench";
            if (!configuration.lastVersionId) {
                configuration.lastVersionId = configuration.type;
                savePending = true;
            }
        }
        if (configuration.lastUsed.empty()) {
            configuration.lastUsed = now;
            savePending = true;
        }
    }

    for (const std::string kind : {"release", "snapshot"}) {
        if (seenKinds.count(kind) != 0) {
            continue;
        }
        TarvelundJavaConfiguration defaults;
        defaults.type = std::string(latestPrefix) + kind;
        defaults.lastVersionId = defaults.type;
        defaults.icon = kind == "release" ? "Meadow" : "Workbench";
        const auto created = configurationStore_.createConfiguration(defaults);
        auto& stored = record.profiles.at(created.id);
        stored.created =
            kind == "release" ? "1970-01-02T00:00:00.000Z" : "1970-01-01T00:00:00.000Z";
        stored.lastUsed = *stored.created;
        savePending = true;
    }

    if (record.settings.locale.empty()) {
        const auto languages = SystemUtils::getPreferredUiLanguages();
        record.settings.locale = languages.empty() ? "en-us" : languages.front();
        savePending = true;
    }

    if (savePending) {
        state.markChanged();
        state.save();
    }
}

void PreferencesManager::markUsed(const std::string& configurationId) {
    ProfilesAccess profiles;
    auto& record = profiles.write();
    auto found = record.profiles.find(configurationId);
    if (found == record.profiles.end()) {
        LOG_BREADCRUMB(Error, game) << "Unable to find configuration " << configurationId;
        REPORT_EVENT(Error) << "Failed to find the configuration";
        return;
    }
    found->second.lastUsed = nowAsIso8601();
}

void PreferencesManager::scheduleSave() {
    std::lock_guard<std::mutex> guard(saveState_->lock);
    ++saveState_->changes;
    LOG_DEBUG(config) << "PreferencesManager save scheduled.";
    saveTimer_.expires_after(saveDelay_);
    saveTimer_.async_wait(
        [state = std::weak_ptr<SaveState>(saveState_)](const asio::error_code& error) {
            if (error) {
                return;  // re-armed or cancelled
            }
            if (auto held = state.lock()) {
                LOG_DEBUG(config) << "PreferencesManager save performed.";
                held->save();
            }
        });
}

}  // namespace controller
