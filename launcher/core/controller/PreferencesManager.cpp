/*
 * Loads the launcher's preferences into the profiles model, fills in what is missing and leaves
 * later writing to a delayed save. Construction reads the file first and marks the chosen
 * configuration afterwards, since that configuration has to be in the model to be found. On the
 * way out, the saving object calls back into the target built here, which turns the model into
 * indented JSON and replaces the file through a temporary one. File errors end in the log and in
 * reported events, and the manager carries on with what the model holds.
 */
#include "launcher/core/controller/PreferencesManager.h"

#include "common/src/reflection/Json.h"
#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/core/controller/IsoTime.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/io/xal/OwnerOnlyFile.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/ProfilesFileData.h"
#include "launcher/core/model/Versions.h"

#include <json/writer.h>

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

// A refusal leaves its reason in errno, which is copied into ec at once so that the caller's
// single error message covers this step too.
bool restrictOwner(vantor::filesystem::atomic_file& out, std::error_code& ec) {
    if (io::restrictToOwner(out.handle())) {
        return true;
    }
    ec = std::error_code(errno, std::generic_category());
    return false;
}

// Through the profiles file's own temporary name and a rename; owner-only.
bool writeProfilesFile(vantor::filesystem::base_filesystem& filesystem,
                       const vantor::filesystem::path& file,
                       const vantor::filesystem::path& temporary, const std::string& text) {
    std::error_code ec;
    const auto folder = temporary.parent_path();
    // False without an error means that the folder was already there, so both conditions are
    // needed. A real failure does not end the save: ec is cleared and opening the temporary file
    // decides.
    if (!filesystem.create_directories(folder, ec) && ec) {
        LOG_BREADCRUMB(Error, file)
            << "Couldn't create folder " << folder << " for preferences file: " << errorDetail(ec);
        REPORT_EVENT(Error) << "Failed to create folder";
        ec.clear();
    }
    vantor::filesystem::atomic_file out(filesystem, file,
                                        {.temporary_name = PreferencesManager::kTemporaryFileName});
    // Owner-only before the first byte: the file holds access tokens.
    const bool written = out.open(ec) && restrictOwner(out, ec) && out.write(text, ec) &&
                         filesystem.flush_file(out.handle(), ec);
    if (!written) {
        LOG_BREADCRUMB(Error, file)
            << "Couldn't save preferences to " << temporary << ": " << errorDetail(ec);
        REPORT_EVENT(Error) << "Failed to save preferences file";
        return false;
    }
    // Reached only after the text is written and flushed, so a failure in the earlier steps leaves
    // the previous preferences file in place.
    if (!out.commit(ec)) {
        LOG_BREADCRUMB(Error, file) << "Couldn't rename new preference file from " << temporary
                                    << " to " << file << ": " << errorDetail(ec);
        REPORT_EVENT(Error) << "Failed to rename preferences file";
        return false;
    }
    return true;
}

// The callbacks copy both paths but hold the filesystem by reference, so it must outlive the
// target.
DelayedModelSave<LauncherProfilesFile>::Target profilesFileTarget(
    vantor::filesystem::base_filesystem& filesystem,
    const vantor::filesystem::path& workDirectory) {
    const auto file = workDirectory / PreferencesManager::kProfilesFileName;
    const auto temporary = workDirectory / PreferencesManager::kTemporaryFileName;
    DelayedModelSave<LauncherProfilesFile>::Target target;
    target.serialise = [](const LauncherProfilesFile& profiles) {
        return styledText(reflection::toJson(profiles));
    };
    target.write = [&filesystem, file, temporary](const std::string& text) {
        return writeProfilesFile(filesystem, file, temporary, text);
    };
    target.backupFailed = [file](const std::error_code& ec) {
        LOG_BREADCRUMB(Error, file) << "Couldn't keep the unreadable preferences file " << file
                                    << ": " << errorDetail(ec) << "; it is not overwritten";
        REPORT_EVENT(Error) << "Failed to save preferences file";
    };
    return target;
}

}  // namespace

PreferencesManager::PreferencesManager(vantor::filesystem::base_filesystem& filesystem,
                                       EventThread& eventThread,
                                       const vantor::filesystem::path& workDirectory,
                                       ConfigurationStore& configurationStore,
                                       const std::optional<std::string>& configurationId,
                                       PreferencesManagerSettings settings)
    : saving_(filesystem, eventThread, workDirectory / kProfilesFileName, settings.saveDelay,
              profilesFileTarget(filesystem, workDirectory)),
      configurationStore_(configurationStore) {
    load();
    if (configurationId) {
        markUsed(*configurationId);
    }
    // Only now: neither the load nor the mark above schedules a save.
    saving_.watch();
}

// The delayed save writes a pending change as it goes.
PreferencesManager::~PreferencesManager() = default;

bool PreferencesManager::save() {
    return saving_.save();
}

void PreferencesManager::load() {
    const auto& file = saving_.file();
    std::string text;
    if (auto ec = vantor::filesystem::load_file(saving_.filesystem(), file, text)) {
        // A missing file is the normal first start: one is written straight away, and loading goes
        // on with empty text so that the defaults below are still filled in. The change is counted
        // by hand because saving_ does not watch the store yet.
        if (ec == std::errc::no_such_file_or_directory) {
            saving_.countChange();
            saving_.save();
            text.clear();
        } else {
            LOG_BREADCRUMB(Error, startup)
                << "Error reading config file " << file << ": " << ec.message();
            REPORT_EVENT(Error) << "Failed to read config file";
            // With any other read error the load stops here, so no defaults are added to the
            // model, and the file is marked so that its unread content is not simply replaced.
            saving_.markUnreadable();
            return;
        }
    }

    bool savePending = false;
    // Both models are changed in one batch that stays open until load() returns.
    ModelChangeBatch<model::Versions, LauncherProfilesFile> batch;
    LauncherProfilesFile& record = batch.write<LauncherProfilesFile>();
    if (!ProfilesFileData::read(record, text, file.nativeString())) {
        // Whatever could not be read is gone from the record: keep the file
        // as it was before the first save replaces it.
        saving_.markUnreadable();
    }

    const std::string& channel = record.settings.channel;
    // A selected channel that is not built in must be offered in the list as well. The built-in
    // names match in any letter case, but the list is searched exactly: "Beta" counts as built in,
    // while "Nightly" is added beside an existing "nightly".
    if (!utils::equalsIgnoreCase(channel, "release") && !utils::equalsIgnoreCase(channel, "beta")) {
        auto& custom =
            record.customChannels ? *record.customChannels : record.customChannels.emplace();
        if (std::find(custom.begin(), custom.end(), channel) == custom.end()) {
            custom.push_back(channel);
            savePending = true;
        }
    }

    auto& versions = batch.write<model::Versions>();
    // Appended without looking for entries already there, so a second load() would list the
    // channels again.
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
        // The type "latest-snapshot" gives the kind "snapshot", which is noted so that no second
        // default is made for it. A missing version id falls back to the whole type, not to the
        // kind. The icon is set again on each load but does not by itself cause a save.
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

    // Makes sure that a configuration following the latest version exists for both kinds. This
    // comes after the loop above, so the new entries do not get the current time as their last
    // use.
    for (const std::string kind : {"release", "snapshot"}) {
        if (seenKinds.count(kind) != 0) {
            continue;
        }
        TarvelundJavaConfiguration defaults;
        defaults.type = std::string(latestPrefix) + kind;
        defaults.lastVersionId = defaults.type;
        defaults.icon = kind == "release" ? "Meadow" : "Workbench";
        const auto created = configurationStore_.createConfiguration(defaults);
        // createConfiguration() has to have put the new entry into this same record: at() throws
        // when the id is not there.
        auto& stored = record.profiles.at(created.id);
        // Fixed dates far in the past rank an unused default behind configurations that were
        // really used, and the release one a day ahead of the snapshot one.
        stored.created =
            kind == "release" ? "1970-01-02T00:00:00.000Z" : "1970-01-01T00:00:00.000Z";
        stored.lastUsed = *stored.created;
        savePending = true;
    }

    // The system's first preferred language is taken, or "en-us" when it reports none.
    if (record.settings.locale.empty()) {
        const auto languages = SystemUtils::getPreferredUiLanguages();
        record.settings.locale = languages.empty() ? "en-us" : languages.front();
        savePending = true;
    }

    // Counted by hand again, since the store is not watched until the constructor has finished
    // loading. A file that needed no completion is not rewritten.
    if (savePending) {
        saving_.countChange();
        saving_.save();
    }
}

// An unknown id, such as one mistyped on the command line, is logged and changes no configuration.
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

}  // namespace controller
