/*
 * Keeps the store of game versions in step with the ids named by configurations, the version files
 * on disk and the remote versions manifest. The constructor goes through these in that order, so
 * the local state is in place before the manifest's answer is compared with it. getVersion answers
 * from the store or queues a download, whose body onVersionManifest checks, stores and writes to
 * disk. ensureParentVersions follows inheritsFrom upwards by calling getVersion for each parent.
 * Download handlers share a Lifetime with the manager, and its mutex and pointer decide whether
 * they may still touch it.
 */
#include "launcher/core/controller/GameVersionManager.h"

#include "common/src/net/NetHandler.h"
#include "common/src/net/NetRequest.h"
#include "common/src/reflection/Json.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/time/Iso8601.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/controller/IsoTime.h"
#include "launcher/core/controller/VersionManifest.h"
#include "launcher/core/game/launch/SafeNames.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <algorithm>
#include <mutex>

namespace controller {

using model::tarvelund_java::GameVersion;
using model::tarvelund_java::GameVersionInfo;
using model::tarvelund_java::GameVersions;
using model::tarvelund_java::GameVersionStatus;
using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::VersionManifestEntry;
using vantor::net::NetHandler;
using vantor::net::NetRequest;
namespace fs = vantor::filesystem;

// Lets pending download handlers reach the manager only while it exists.
struct GameVersionManager::Lifetime {
    // Held by a handler for as long as it uses the manager, not just while it reads the pointer.
    std::mutex mutex;
    // Null once the destructor has run; a handler that finds it null must finish without calling
    // anything on the manager.
    GameVersionManager* manager = nullptr;
};

namespace {

using VersionsAccess = ModelDataStore<GameVersions>::Accessor;

// What follows the prefix is a key of the store's latest map: "latest-abc" stands for whichever
// version is the latest of type "abc".
constexpr const char* latestPrefix = "latest-";

bool isAlias(const std::string& id) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that does not scan the rest of the id.
    return id.rfind(latestPrefix, 0) == 0;
}

void copyManifestEntry(const VersionManifestEntry& entry, GameVersionInfo& info) {
    // The cast limits the assignment to the VersionManifestEntry part; the members that
    // GameVersionInfo adds keep their values.
    static_cast<VersionManifestEntry&>(info) = entry;
}

using ReadErrors = reflection::ErrorContext::Errors;

// Returns the errors instead of judging them, because the callers differ: version files tolerate
// unknown keys through reportReadErrors, while the versions manifest is refused for any error.
template <typename T>
ReadErrors readText(T& value, const std::string& text, const std::string& source) {
    reflection::ErrorContext context(source);
    reflection::readJsonText(value, text, context);
    return context.errors();
}

// A parse error fails the file; members no field claims only warrant a line.
bool reportReadErrors(const ReadErrors& errors, logging::LogLevel unknownLevel) {
    bool valid = true;
    // The loop does not stop at the first parse error, so every problem in the file is logged
    // before the verdict.
    for (const auto& error : errors) {
        const auto& [path, message] = error;
        if (error.kind == reflection::ErrorKind::UnknownKey) {
            if (unknownLevel == logging::LogLevel::Debug) {
                LOG_DEBUG(game) << path << ": " << message;
            } else {
                LOG_WARNING(game) << path << ": " << message;
            }
        } else {
            LOG_BREADCRUMB(Error, game) << path << ": " << message;
            valid = false;
        }
    }
    return valid;
}

// Ids and names that later become folder and file names must stay inside them.
bool namesAreSafe(const GameVersion& version, const std::string& source) {
    auto refuse = [&](const char* what, const std::string& value) {
        LOG_BREADCRUMB(Error, game)
            << "Refusing " << source << ": invalid " << what << " '" << value << "'";
        return false;
    };
    if (!launch::isSafePathComponent(version.id)) {
        return refuse("id", version.id);
    }
    // These ids are optional, and an absent one passes; a present one must be usable as a path
    // component just like the version's own id.
    for (const auto* optionalId : {&version.inheritsFrom, &version.jar, &version.assets}) {
        if (*optionalId && !launch::isSafePathComponent(**optionalId)) {
            return refuse("version or asset id", **optionalId);
        }
    }
    if (version.assetIndex && !launch::isSafePathComponent(version.assetIndex->id)) {
        return refuse("asset index id", version.assetIndex->id);
    }
    return true;
}

void updateLatest(GameVersions& store, const GameVersion& read) {
    // Indexing creates an empty entry for a type seen for the first time, and the version being
    // read then becomes its latest without any comparison.
    std::string& latest = store.latest[read.type];
    if (latest.empty()) {
        latest = read.id;
        return;
    }
    const auto named = store.versions.find(latest);
    const std::string namedTime = named == store.versions.end() ? "" : named->second.releaseTime;
    const auto before = utils::parseIso8601(namedTime);
    const auto after = utils::parseIso8601(read.releaseTime);
    // The name moves only when both release times parse and the new one is strictly later. A tie
    // or an unreadable time keeps the current name, so the order in which folders are listed
    // decides between equal times.
    if (before && after && *before < *after) {
        latest = read.id;
    }
}

}  // namespace

GameVersionManager::GameVersionManager(fs::base_filesystem& filesystem, fs::path workDirectory,
                                       vantor::net::NetQueue& netQueue,
                                       GameVersionManagerSettings settings)
    : workDirectory_(std::move(workDirectory)),
      filesystem_(filesystem),
      netQueue_(netQueue),
      settings_(std::move(settings)),
      lifetime_(std::make_shared<Lifetime>()) {
    // Version files read through the leniency hooks this installs.
    model::registerModelTypes();
    // Must be set before the manifest is requested, since a handler that finds a null manager
    // gives up.
    lifetime_->manager = this;
    // A version can move through all three steps: a configuration's id starts as Unavailable,
    // becomes LocalOnly when the scan reads its file, and becomes Ready when the manifest names
    // the same hash.
    registerConfiguredVersions();
    scanLocalVersions();
    fetchVersionManifest();
}

GameVersionManager::~GameVersionManager() {
    // Taking the mutex waits for a handler that is using the manager at this moment; handlers that
    // start later see the null pointer and fail.
    std::lock_guard<std::mutex> guard(lifetime_->mutex);
    lifetime_->manager = nullptr;
}

// Returns the second to last part of the address, where the manifest puts the file's hash. For
// "v/abc/x.json" the slashes are at 1 and 5, so 3 characters from position 2 give "abc".
// "abc/x.json" gives "abc" as well, and a text without a slash comes back whole.
std::string GameVersionManager::remoteHash(const std::optional<std::string>& url) {
    const std::string text = url.value_or("");
    const auto last = text.rfind('/');
    if (last == std::string::npos) {
        return text;
    }
    // With the only slash at position 0, last - 1 would wrap round to the largest value and the
    // search would find the same slash again.
    if (last == 0) {
        return "";
    }
    const auto previous = text.rfind('/', last - 1);
    if (previous == std::string::npos) {
        return text.substr(0, last);
    }
    return text.substr(previous + 1, last - previous - 1);
}

fs::path GameVersionManager::versionFilePath(const std::string& id) const {
    // Id "a" gives versions/a/a.json, the layout scanLocalVersions expects. The id becomes both a
    // folder and a file name, which is why ids read from files and manifests go through
    // isSafePathComponent first.
    return workDirectory_ / "versions" / id / (id + ".json");
}

void GameVersionManager::registerConfiguredVersions() {
    // One batch covers both stores. Missing ids are collected through read access first, so the
    // versions are opened for writing only when there is something to add.
    ModelChangeBatch<GameVersions, LauncherProfilesFile> both;
    const auto& profiles = both.read<LauncherProfilesFile>().profiles;
    std::vector<std::pair<std::string, std::string>> wanted;
    {
        const auto& versions = both.read<GameVersions>().versions;
        for (const auto& [key, configuration] : profiles) {
            const auto& id = configuration.lastVersionId;
            // An alias is skipped because it names no version of its own; getVersion resolves it
            // when it is asked for.
            if (!id || isAlias(*id) || versions.count(*id) != 0) {
                continue;
            }
            wanted.emplace_back(*id, key);
        }
    }
    if (wanted.empty()) {
        return;
    }
    auto& versions = both.write<GameVersions>().versions;
    for (const auto& [id, key] : wanted) {
        // Two configurations may name the same missing version, and both are then in wanted
        // because neither had been added during the collection. The first one adds the entry and
        // the second is skipped here.
        if (versions.count(id) != 0) {
            continue;
        }
        GameVersionInfo info;
        info.id = id;
        // A placeholder knows only its id. Until the manifest supplies an address, getVersion
        // answers it with "Version has no URL".
        info.status = GameVersionStatus::Unavailable;
        versions.emplace(id, std::move(info));
        LOG_DEBUG(game) << "Found version " << id << " from configuration " << key;
    }
}

void GameVersionManager::scanLocalVersions() {
    const fs::path folder = workDirectory_ / "versions";
    std::error_code ec;
    auto listing = filesystem_.directory_iterator(folder, ec);
    if (!listing) {
        LOG_BREADCRUMB(Error, game) << "Can't read directory " << folder << ": " << ec.message();
        REPORT_EVENT(Error) << "Cant read directory";
        return;
    }
    // Held for the whole scan, so other users of the versions wait until it ends. Write access is
    // asked for only once a version has passed its checks.
    VersionsAccess access;
    LOG_INFO(game) << "Looking for installed versions in " << folder;
    bool failed = false;
    std::string name;
    while (true) {
        // A false result means either the end of the listing or an error, and only ec tells them
        // apart. After an error the scan stops, but versions stored so far remain.
        if (!listing->next(ec, name)) {
            if (ec) {
                LOG_BREADCRUMB(Error, game)
                    << "Can't read directory " << folder << ": " << ec.message();
                REPORT_EVENT(Error) << "Cant read directory";
                return;
            }
            break;
        }
        const fs::path entry = folder / name;
        if (filesystem_.status(entry, ec).type != fs::file_type::directory) {
            LOG_BREADCRUMB(Error, game) << "Found an unexpected file " << name;
            continue;
        }
        const fs::path file = entry / (name + ".json");
        const auto fileStatus = filesystem_.status(file, ec);
        if (fileStatus.type != fs::file_type::regular) {
            LOG_WARNING(game) << "Path is not a regular file but of type "
                              << static_cast<int>(fileStatus.type);
            LOG_WARNING(game) << "Version " << name << " doesn't have a json file.";
            continue;
        }
        std::string text;
        if (const auto error = fs::load_file(filesystem_, file, text)) {
            LOG_BREADCRUMB(Error, game)
                << "Couldn't open version " << name << ": " << error.message();
            failed = true;
            continue;
        }
        if (text.empty()) {
            LOG_BREADCRUMB(Error, game) << "Version " << name << " is empty?";
            continue;
        }
        LOG_INFO(game) << "Parsing version " << name;
        GameVersion read;
        // The names are checked only when parsing succeeded. Unknown keys are logged as warnings
        // here and do not make the version fail.
        if (!reportReadErrors(readText(read, text, file.native()), logging::LogLevel::Warning) ||
            !namesAreSafe(read, file.native())) {
            LOG_BREADCRUMB(Error, game)
                << "Errors were present in " << file << ", skipping version";
            REPORT_EVENT(Error) << "Failed to parse local json files for versions";
            failed = true;
            continue;
        }
        auto& store = access.write();
        updateLatest(store, read);
        // The key is the id inside the file, not the folder's name. Indexing reuses the entry if a
        // configuration had already registered this id.
        GameVersionInfo& info = store.versions[read.id];
        static_cast<GameVersion&>(info) = read;
        // LocalOnly means usable but not confirmed by the manifest; getVersion serves it without a
        // download.
        info.status = GameVersionStatus::LocalOnly;
        // Hashes the file's text so that onAvailableVersions can compare it with the hash in the
        // manifest's address for this version.
        info.manifestHash = vashel::sha1Hex(text);
        info.hasManifest = true;
        LOG_DEBUG(game) << "Found version " << read.id << " installation";
    }
    if (failed) {
        LOG_BREADCRUMB(Error, game) << "Failed to parse one or more local versions";
        REPORT_EVENT(Warning) << "Failed to parse one or more local versions";
    }
}

void GameVersionManager::fetchVersionManifest() {
    // The time in the query changes the address from second to second, so a cache that goes by the
    // full address does not answer with an older manifest.
    const std::string url =
        settings_.metadataBaseUrl + "/game/version_manifest.json?_t=" + nowAsIso8601Seconds();
    auto handler = std::make_shared<vantor::net::DownloadToPromiseHandler<void>>(
        [lifetime = lifetime_](std::promise<void>&, NetRequest& request, const std::string& body) {
            std::lock_guard<std::mutex> guard(lifetime->mutex);
            if (lifetime->manager == nullptr) {
                return NetHandler::FinishAction::Fail;
            }
            if (request.result.state != NetRequest::State::Succeeded) {
                LOG_BREADCRUMB(Error, game)
                    << "Failed to get available versions manifest from " << request.url;
                REPORT_EVENT(Error) << "Failed to get available versions manifest from";
                return NetHandler::FinishAction::Fail;
            }
            return lifetime->manager->onAvailableVersions(request, body)
                       ? NetHandler::FinishAction::Finalize
                       : NetHandler::FinishAction::Fail;
        });
    auto request = std::make_shared<NetRequest>(url);
    request->setHandler(handler);
    netQueue_.enqueue(request);
}

bool GameVersionManager::onAvailableVersions(NetRequest& request, const std::string& body) {
    LOG_INFO(game) << "Got available versions manifest from " << request.url;
    model::tarvelund_java::VersionManifest manifest;
    const ReadErrors errors = readText(manifest, body, request.url);
    if (!errors.empty()) {
        // Every error fails the manifest, unknown keys too.
        for (const auto& [path, message] : errors) {
            LOG_BREADCRUMB(Error, game) << path << ": " << message;
        }
        LOG_ERROR(game) << "Available versions manifest could not be parsed!";
        return false;
    }
    // Nobody waits for the downloads started below; their results reach the store through
    // onVersionManifest, which logs its own failures.
    auto ignore = [](const auto&) {};
    // Opened only after the manifest has parsed, so a refused one leaves the store untouched.
    // getVersion opens its own access further down while this one is held, so the code depends on
    // nested accesses being allowed on one thread.
    VersionsAccess access;
    auto& store = access.write();
    for (const auto& entry : manifest.versions) {
        if (!launch::isSafePathComponent(entry.id)) {
            LOG_BREADCRUMB(Error, game) << "Ignoring version with invalid id '" << entry.id
                                        << "' in available versions manifest";
            continue;
        }
        // An entry that already exists is returned unchanged, which keeps its local status and
        // hash for the comparison below.
        auto [found, created] = store.versions.try_emplace(entry.id);
        GameVersionInfo& info = found->second;
        // A version first seen here is only listed, with its address; its file is fetched when
        // getVersion is asked for it.
        if (created) {
            copyManifestEntry(entry, info);
            info.status = GameVersionStatus::OutOfDate;
        }
        const std::string remote = remoteHash(entry.url);
        bool refresh = false;
        // The order of the cases matters. A placeholder has no file to compare, so it is refreshed
        // first; then a held file with another hash is refreshed; only a LocalOnly version that
        // got past both is confirmed. With a local hash of "aaa", an address ending in
        // "aaa/x.json" makes it Ready, while "bbb/x.json" makes it OutOfDate and starts a
        // download.
        if (info.status == GameVersionStatus::Unavailable) {
            LOG_DEBUG(game) << "Found existing version " << entry.id
                            << " in remote data, but have no local installation";
            refresh = true;
        } else if (info.hasManifest && info.manifestHash != remote) {
            LOG_DEBUG(game) << "Found existing version " << entry.id
                            << " in remote data, with new hash";
            refresh = true;
        } else if (info.status == GameVersionStatus::LocalOnly) {
            LOG_DEBUG(game) << "Found match for existing version " << entry.id << " in remote data";
            info.status = GameVersionStatus::Ready;
        }
        if (refresh) {
            // Status and address must be set before getVersion is called: with the old status it
            // could answer from the store, and a placeholder would have no address to download
            // from.
            info.status = GameVersionStatus::OutOfDate;
            info.manifestHash = remote;
            copyManifestEntry(entry, info);
            getVersion(entry.id, ignore, ignore);
        }
    }
    for (const auto& [type, id] : manifest.latest) {
        if (!launch::isSafePathComponent(id)) {
            LOG_BREADCRUMB(Error, game)
                << "Ignoring latest " << type << " version with invalid id '" << id
                << "' in available versions manifest";
            continue;
        }
        // The manifest's choice replaces the one updateLatest made from local files. When both
        // agree there is nothing to change or fetch.
        const auto current = store.latest.find(type);
        if (current != store.latest.end() && current->second == id) {
            continue;
        }
        store.latest[type] = id;
        // Fetches a newly named latest version ahead of its use, unless its file is already held.
        if (!store.versions[id].hasManifest) {
            getVersion(id, ignore, ignore);
        }
    }
    return true;
}

// Answers before returning when the store can settle the matter, otherwise later from the
// download's handler. Callers must therefore cope with a callback that runs inside this call, and
// with none at all if the manager is gone when the download ends.
void GameVersionManager::getVersion(const std::string& id, VersionCallback onSuccess,
                                    ErrorCallback onError) {
    // Read access: a lookup notifies nobody; the download's answer writes.
    VersionsAccess access;
    const auto& store = access.read();
    std::string resolved = id;
    if (isAlias(id)) {
        // Cutting off the 7 characters of the prefix leaves the type, so "latest-abc" looks up
        // "abc". An alias of an unknown type is left as it is and looked up literally.
        const auto latest =
            store.latest.find(id.substr(std::char_traits<char>::length(latestPrefix)));
        if (latest != store.latest.end()) {
            resolved = latest->second;
        }
    }
    const auto found = store.versions.find(resolved);
    if (found == store.versions.end()) {
        onError("No such version");
        return;
    }
    const GameVersionInfo& info = found->second;
    if (info.status == GameVersionStatus::Ready || info.status == GameVersionStatus::LocalOnly) {
        // The callback gets a reference into the store while the access is held, so it must copy
        // whatever it needs later.
        onSuccess(info);
        return;
    }
    if (!info.url || info.url->empty()) {
        onError("Version has no URL");
        return;
    }
    // Captures the resolved id, not the alias, so that the answer is filed under the version that
    // was requested even if the latest one changes meanwhile.
    auto handler = std::make_shared<vantor::net::DownloadToPromiseHandler<void>>(
        [lifetime = lifetime_, resolved, onSuccess = std::move(onSuccess),
         onError = std::move(onError)](std::promise<void>&, NetRequest& request,
                                       const std::string& body) {
            // Stays locked while the callbacks run. They may call getVersion, which does not take
            // this mutex itself, but must not destroy the manager, whose destructor locks it and
            // would do so on the same thread.
            std::unique_lock<std::mutex> guard(lifetime->mutex);
            if (lifetime->manager == nullptr) {
                return NetHandler::FinishAction::Fail;
            }
            const bool stored =
                lifetime->manager->onVersionManifest(request, body, resolved, onSuccess, onError);
            return stored ? NetHandler::FinishAction::Finalize : NetHandler::FinishAction::Fail;
        });
    auto request = std::make_shared<NetRequest>(*info.url);
    request->setHandler(handler);
    netQueue_.enqueue(request);
}

// Calls exactly one of the two callbacks, and the returned value tells the handler whether to
// finish as done or failed. Nothing is stored or written until the transfer, the parsing, the
// names and the hash have all been checked.
bool GameVersionManager::onVersionManifest(NetRequest& request, const std::string& body,
                                           const std::string& id, const VersionCallback& onSuccess,
                                           const ErrorCallback& onError) {
    if (request.result.state != NetRequest::State::Succeeded) {
        LOG_BREADCRUMB(Error, game) << "Failed to get game version manifest from " << request.url;
        REPORT_EVENT(Error) << "Failed to get game version manifest";
        onError("Failed to get game version manifest");
        return false;
    }
    LOG_INFO(game) << "Got game version " << id << " manifest from " << request.url;
    GameVersion read;
    const ReadErrors errors = readText(read, body, request.url);
    const std::string digest = vashel::sha1Hex(body);
    // The manifest names the file's SHA-1 in its address; a file that does not
    // match it is not the file the manifest published.
    const std::string expected = remoteHash(request.url);
    bool valid =
        reportReadErrors(errors, logging::LogLevel::Debug) && namesAreSafe(read, request.url);
    // The comparison needs a SHA-1 in the address; when that part is something else, parsing and
    // names alone decide.
    if (valid && launch::isSha1Hex(expected)) {
        // The address may spell the hash in capitals, so a lowered copy is compared while the log
        // shows the original.
        std::string lower = expected;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower != digest) {
            LOG_BREADCRUMB(Error, game) << "Version file from " << request.url << " has SHA-1 "
                                        << digest << " instead of " << expected;
            valid = false;
        }
    }
    if (!valid) {
        LOG_ERROR(game) << "Downloaded invalid manifest";
        onError("Downloaded invalid manifest");
        return false;
    }
    VersionsAccess access;
    // Filed under the id that was asked for, so the entry getVersion looked up is the one that
    // becomes Ready.
    GameVersionInfo& info = access.write().versions[id];
    static_cast<GameVersion&>(info) = read;
    info.status = GameVersionStatus::Ready;
    info.manifestHash = digest;
    info.hasManifest = true;
    // The file is written before the callback, so code that continues from there can already find
    // it on disk. A failed write is only logged: the version stays Ready in the store and the
    // callback still reports success.
    saveVersionJson(body, id);
    onSuccess(info);
    return true;
}

void GameVersionManager::ensureParentVersions(const GameVersion& version,
                                              std::function<void()> onDone, ErrorCallback onError) {
    // Every walk starts with its own empty list. It is shared because later steps may run from
    // download handlers, after this method has returned.
    ensureParentVersionsFrom(version, std::make_shared<std::vector<std::string>>(),
                             std::move(onDone), std::move(onError));
}

// Handles one generation per call. If C inherits from B and B from A, the list grows to C, then C
// and B; A has no parent, so onDone runs.
void GameVersionManager::ensureParentVersionsFrom(const GameVersion& version,
                                                  std::shared_ptr<std::vector<std::string>> visited,
                                                  std::function<void()> onDone,
                                                  ErrorCallback onError) {
    if (!version.inheritsFrom) {
        onDone();
        return;
    }
    // The version is added before the search, so one that names itself as parent is caught too.
    // For A and B inheriting from each other, the second step holds A and B, finds parent A in the
    // list and reports the circle under the starting id A.
    visited->push_back(version.id);
    const std::string parent = *version.inheritsFrom;
    if (std::find(visited->begin(), visited->end(), parent) != visited->end()) {
        LOG_BREADCRUMB(Error, game)
            << "Circular version dependency: " << parent << " while resolving " << visited->front();
        onError("start.warning.circular_dependency");
        return;
    }
    getVersion(
        parent,
        [this, visited, onDone, onError](const GameVersionInfo& parentInfo) {
            // getVersion runs this either at once or from a handler that has checked the manager
            // under its mutex, so this still points to it. An error at any parent ends the walk
            // through onError, and onDone is not called.
            ensureParentVersionsFrom(parentInfo, visited, onDone, onError);
        },
        onError);
}

void GameVersionManager::saveVersionJson(const std::string& text, const std::string& id) {
    // Written beside the file and renamed over it, so that a reader (a second
    // download of the same version, a launch) never sees a half-written file.
    const fs::path file = versionFilePath(id);
    std::error_code ec;
    // A version downloaded for the first time has no folder yet, and the write needs one.
    filesystem_.create_directories(file.parent_path(), ec);
    if (!filesystem_.write_file_atomic(file, text, ec, {.text_mode = true})) {
        LOG_BREADCRUMB(Error, game)
            << "Unable to write version file " << file << ": " << ec.message();
        REPORT_EVENT(Error) << "Unable to write version file";
    }
}

}  // namespace controller
