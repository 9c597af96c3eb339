/*
 * Keeps the skins model: custom skins come from a file in the work directory and go back to it,
 * built-in skins come from a compiled-in table. The constructor loads the file, adds the built-in
 * skins and then starts watching the store, so later edits are written by the delayed save. Adding
 * and deleting change only the store and never write the file themselves. The two free functions
 * at the end judge profile ids for the account requests.
 */
#include "launcher/core/controller/SkinManager.h"
#include "launcher/core/controller/ErrorTexts.h"

#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/processstores/ProcessStores.h"
#include "common/src/utils/tables/defaultskins/DefaultSkins.h"
#include "launcher/core/controller/IsoTime.h"
#include "launcher/core/controller/SkinJson.h"

#include <atomic>
#include <map>
#include <system_error>
#include <utility>

namespace controller {

using model::tarvelund_java::Skin;
using model::tarvelund_java::Skins;

namespace {

// Counts the ids handed to new skins; starts again with each process.
std::uint64_t nextSkinNumber() {
    // The initialiser runs once and also registers the reset that sets the counter back to 0. The
    // first number handed out is 1, and the atomic increment keeps numbers distinct across
    // threads.
    static std::atomic<std::uint64_t> counter = [] {
        process_stores::registerReset([] { counter.store(0); });
        return std::uint64_t{0};
    }();
    return ++counter;
}

Skin fromTable(const tables::DefaultSkin& source) {
    Skin skin;
    skin.id = source.id;
    skin.name = source.name;
    skin.slim = source.slim;
    skin.created = source.created;
    skin.updated = source.updated;
    skin.textureId = source.textureId;
    skin.skinImage = source.skinImage;
    skin.modelImage = source.modelImage;
    return skin;
}

DelayedModelSave<Skins>::Target skinsFileTarget(vantor::filesystem::base_filesystem& filesystem,
                                                const vantor::filesystem::path& file) {
    DelayedModelSave<Skins>::Target target;
    // Only the custom skins are written, as a bare map from id to skin, the same shape load reads.
    // The built-in ones are put in again by each constructor.
    target.serialise = [](const Skins& skins) {
        return reflection::writeJsonText(reflection::toJson(skins.customSkins));
    };
    target.write = [&filesystem, file](const std::string& text) {
        std::error_code ec;
        if (!filesystem.write_file_atomic(file, text, ec)) {
            LOG_BREADCRUMB(Error, skins) << "Failed to write skins file: " << file;
            REPORT_EVENT(Error) << "Failed to write skins file";
            return false;
        }
        return true;
    };
    target.backupFailed = [file](const std::error_code& ec) {
        LOG_BREADCRUMB(Error, skins) << "Failed to keep the unreadable skins file " << file << ": "
                                     << ec.message() << "; it is not overwritten";
        REPORT_EVENT(Error) << "Failed to write skins file";
    };
    return target;
}

}  // namespace

// load's result is ignored: with a missing or unreadable file the manager still starts, just
// without custom skins. Both caches keep entries for 60 seconds and are shared pointers, so a
// running task can hold on to its cache by itself.
SkinManager::SkinManager(vantor::filesystem::base_filesystem& filesystem, EventThread& eventThread,
                         const vantor::filesystem::path& workDir,
                         std::shared_ptr<vantor::net::NetQueue> netQueue, TaskRunner& tasks,
                         SkinManagerSettings settings)
    : saving_(filesystem, eventThread, workDir / kSkinsFileName, settings.saveDelay,
              skinsFileTarget(filesystem, workDir / kSkinsFileName)),
      netQueue_(std::move(netQueue)),
      tasks_(tasks),
      accountApiBaseUrl_(std::move(settings.accountApiBaseUrl)),
      capesCache_(std::make_shared<CapesCache>(std::chrono::seconds(60), settings.clock)),
      activeSkinCache_(std::make_shared<SkinCache>(std::chrono::seconds(60), settings.clock)) {
    load();
    {
        ModelDataStore<Skins>::Accessor skins;
        auto& value = skins.write();
        for (const auto& builtIn : tables::defaultSkins()) {
            value.defaultSkins[builtIn.id] = fromTable(builtIn);
        }
    }
    // Only now: loading and the defaults reach the pages but schedule no save.
    saving_.watch();
}

// The delayed save writes a pending change as it goes.
SkinManager::~SkinManager() = default;

bool SkinManager::load() {
    const auto& file = saving_.file();
    std::string text;
    if (auto ec = vantor::filesystem::load_file(saving_.filesystem(), file, text)) {
        LOG_INFO(skins) << "Failed to read skins file: " << file;
        std::error_code existsError;
        // Marked only when there is a file to keep. A missing file is the ordinary case before the
        // first custom skin is saved.
        if (ec != std::errc::no_such_file_or_directory &&
            saving_.filesystem().exists(file, existsError)) {
            saving_.markUnreadable();
        }
        return false;
    }
    // A file holding just the JSON word null means no custom skins and counts as a successful
    // load.
    if (text == "null") {
        return true;
    }
    // Parsed into a local map first, so a file that fails halfway leaves nothing of itself in the
    // store.
    std::map<std::string, Skin> customSkins;
    if (!readSkinsJson(customSkins, text)) {
        LOG_ERROR(skins) << "Failed to load skins file";
        saving_.markUnreadable();
        return false;
    }
    ModelDataStore<Skins>::Accessor skins;
    skins.write().customSkins = std::move(customSkins);
    return true;
}

// An empty id means a new skin, which gets an id and a creation time. With an id given, the entry
// of that id is replaced, or added if there is none, and `created` stays as the caller passed it.
SkinManager::SkinResult SkinManager::addCustomSkin(Skin skin) {
    const std::string now = nowAsIso8601();
    ModelDataStore<Skins>::Accessor skins;
    auto& value = skins.write();
    if (skin.id.empty()) {
        std::string id;
        // Numbers start again with each process while loaded skins keep their ids, so used ones
        // are skipped: with skin_1 and skin_2 in the file, a fresh counter ends at skin_3. The
        // same accessor covers the check and the insert.
        do {
            id = "skin_" + std::to_string(nextSkinNumber());
        } while (value.customSkins.count(id) != 0);
        skin.id = id;
        skin.created = now;
    }
    skin.updated = now;
    value.customSkins.insert_or_assign(skin.id, skin);
    return SkinResult::success(std::move(skin));
}

// Searches the custom skins only, so the id of a built-in skin is answered as unknown. The account
// API is not told.
MethodResult<void> SkinManager::deleteCustomSkin(const std::string& id) {
    ModelDataStore<Skins>::Accessor skins;
    auto& value = skins.write();
    if (value.customSkins.erase(id) == 0) {
        return MethodResult<void>::failure(error_texts::noSuchCustomSkin(id));
    }
    return MethodResult<void>::success();
}

bool defaultSkinIsSlim(const std::string& profileId) {
    // The indexes below go up to 31, so a shorter id has to be answered before them.
    if (profileId.size() < 32) {
        return false;
    }
    auto value = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'z')
            return static_cast<std::uint8_t>(c - 'a');
        return static_cast<std::uint8_t>(c - 'A');
    };
    const std::uint8_t combined =
        value(profileId[7]) ^ value(profileId[15]) ^ value(profileId[23]) ^ value(profileId[31]);
    return combined != 0;
}

// Accepts 1 to 64 hex digits, or the 36-character form with dashes after 8, 12, 16 and 20 digits.
// What passes holds only hex digits and dashes, so it cannot add a slash or a query to an address:
// "12ab" passes, "12/b" does not.
bool isAccountId(const std::string& id) {
    auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    if (id.empty() || id.size() > 64) {
        return false;
    }
    bool allHex = true;
    for (char c : id) {
        allHex = allHex && isHex(c);
    }
    if (allHex) {
        return true;
    }
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Both directions are tested: a dash has to stand at the four positions and nowhere else.
        if (dash ? id[i] != '-' : !isHex(id[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace controller
