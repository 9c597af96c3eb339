/*
 * Keeps a string map in memory and mirrors it to a JSON file. The constructor loads the file into
 * a State object. After that, a change made through set or remove marks the state pending and
 * restarts one timer, whose handler writes the whole map on the I/O context's thread. The
 * destructor writes whatever is still pending, then shuts the handler out. The public methods, the
 * handler and the destructor all meet at the State's lock, while the static load and save take no
 * lock themselves.
 */
#include "launcher/core/utils/KeyValueStore.h"

#include "common/src/reflection/JsonText.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "common/src/utils/logging/Log.h"

#include <json/json.h>
#include <asio/error.hpp>
#include <asio/steady_timer.hpp>

#include <mutex>
#include <system_error>
#include <utility>

namespace vfs = vantor::filesystem;

// Kept apart from the store so that a handler which has already locked its weak reference still
// has a live mutex and map while the store is being destroyed.
struct KeyValueStore::State {
    State(vfs::base_filesystem& filesystem, asio::io_context& context, vfs::path file,
          std::chrono::steady_clock::duration saveDelay)
        : file(std::move(file)), filesystem(filesystem), saveTimer(context), saveDelay(saveDelay) {}

    // Guards every member below and every file access.
    mutable std::mutex lock;
    const vfs::path file;
    vfs::base_filesystem& filesystem;
    Entries entries;
    // True from a change until a write succeeds. A failed write leaves it set, so the destructor
    // tries once more.
    bool savePending = false;
    // Set by the destructor: a handler already queued must not save again.
    bool closed = false;
    // Marked at most once, in the constructor, and asked before every write.
    vfs::unreadable_file_keeper keeper;
    asio::steady_timer saveTimer;
    const std::chrono::steady_clock::duration saveDelay;

    // Called with the lock held.
    bool saveNow() {
        std::error_code ec;
        // When the copy cannot be made the save is given up: the entries stay in memory and the
        // change stays pending.
        if (!keeper.before_overwrite(filesystem, ec)) {
            LOG_BREADCRUMB(Error, parsing) << "Failed to keep the unreadable UI state file " << file
                                           << ": " << ec.message() << "; it is not overwritten";
            REPORT_EVENT(Error) << "Failed to save UI state file";
            return false;
        }
        if (!KeyValueStore::save(filesystem, file, entries)) {
            return false;
        }
        savePending = false;
        return true;
    }
};

KeyValueStore::KeyValueStore(vfs::base_filesystem& filesystem, asio::io_context& context,
                             vfs::path file, std::chrono::steady_clock::duration saveDelay)
    : state_(std::make_shared<State>(filesystem, context, std::move(file), saveDelay)) {
    // No lock is taken here, since no other thread can reach the state before the constructor
    // returns.
    Entries loaded;
    if (load(filesystem, state_->file, loaded)) {
        state_->entries = std::move(loaded);
    } else {
        // Whatever made it unreadable, the user's file is copied aside before
        // the first save replaces it.
        std::error_code ec;
        // A missing file loads successfully as an empty map, so this branch concerns only a load
        // that failed; with no file present there is nothing to keep.
        if (filesystem.exists(state_->file, ec)) {
            state_->keeper.mark_unreadable(state_->file);
        }
    }
}

KeyValueStore::~KeyValueStore() {
    std::lock_guard<std::mutex> guard(state_->lock);
    LOG_DEBUG(parsing) << "KV destroying";
    if (state_->savePending) {
        state_->saveNow();
    }
    // cancel cannot recall a handler whose wait has already completed. Such a handler may be
    // blocked on this lock right now, and the flag makes it leave without touching the filesystem,
    // which may be gone soon after.
    state_->closed = true;
    state_->saveTimer.cancel();
}

std::optional<std::string> KeyValueStore::get(const std::string& key) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto found = state_->entries.find(key);
    if (found == state_->entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

void KeyValueStore::set(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto found = state_->entries.find(key);
    // Setting an equal value neither causes a write nor pushes back a save that is already
    // waiting.
    if (found != state_->entries.end() && found->second == value) {
        return;
    }
    state_->entries[key] = value;
    scheduleSave();
}

void KeyValueStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->entries.erase(key) != 0) {
        scheduleSave();
    }
}

bool KeyValueStore::savePending() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->savePending;
}

// Must be called with the lock held, as set and remove do.
void KeyValueStore::scheduleSave() {
    LOG_DEBUG(parsing) << "KV " << state_->file.filename() << " save scheduled.";
    state_->savePending = true;
    // Setting a new expiry cancels the outstanding wait, so a burst of changes ends in one write.
    // With a delay of 2 s, changes at 0 s and 1.5 s are saved together at 3.5 s.
    state_->saveTimer.expires_after(state_->saveDelay);
    state_->saveTimer.async_wait(
        [weak = std::weak_ptr<State>(state_)](const asio::error_code& error) {
            if (error) {
                return;  // re-armed or cancelled
            }
            auto state = weak.lock();
            if (!state) {
                return;
            }
            // Declared after the shared pointer, so the mutex is released before what may be the
            // last reference destroys it.
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->closed) {
                return;
            }
            LOG_DEBUG(parsing) << "KV " << state->file.filename() << " save performed.";
            state->saveNow();
        });
}

namespace {

// Logs "<lead><file><detail>" and reports the short event text.
bool failLoad(const char* lead, const vfs::path& file, const std::string& detail,
              const char* event) {
    LOG_BREADCRUMB(Error, parsing) << lead << file << detail;
    REPORT_EVENT(Error) << event;
    return false;
}

}  // namespace

bool KeyValueStore::load(vfs::base_filesystem& filesystem, const vfs::path& file, Entries& out) {
    std::string text;
    if (std::error_code ec = vfs::load_file(filesystem, file, text)) {
        if (ec == std::errc::no_such_file_or_directory) {
            return true;
        }
        return failLoad("Failed to read UI state file: ", file, ": " + ec.message(),
                        "Failed to read UI state file");
    }
    // The pages' state has always read the later of two equal keys; its text
    // gets the same UTF-8 check as every other stored file.
    reflection::JsonParseOptions options;
    options.allowDuplicateKeys = true;
    reflection::ErrorContext context(std::string("launcher_ui_state"));
    Json::Value root;
    if (!reflection::parseJson(root, text, context, options)) {
        std::string errors;
        for (const auto& error : context.errors()) {
            errors += error.message();
        }
        return failLoad("Failed to parse UI state file as JSON: ", file, ": " + errors,
                        "Failed to parse UI state file as JSON");
    }
    // Indexing a JSON array or string by name is an error in jsoncpp, so anything but an object is
    // turned into a null version and refused below.
    const Json::Value version = root.isObject() ? root["formatVersion"] : Json::Value();
    if (!version.isInt() || version.asInt() != 1) {
        return failLoad("Failed to parse UI state file: ", file, ": version missing or unknown",
                        "Failed to parse UI state file: version missing or unknown");
    }
    const Json::Value& data = root["data"];
    if (!data.isObject()) {
        return failLoad("Failed to parse UI state file: ", file, ": data missing or invalid",
                        "Failed to parse UI state file: data missing or invalid");
    }
    // Collected aside so that a failure leaves the caller's map untouched: with {"a":"x","b":1}
    // the load fails at b and a is not handed over either.
    Entries read;
    for (const std::string& name : data.getMemberNames()) {
        const Json::Value& item = data[name];
        if (!item.isString()) {
            return failLoad("Failed to parse UI state file: ", file, ": data item invalid",
                            "Failed to parse UI state file: data item invalid");
        }
        read[name] = item.asString();
    }
    // Merges into the caller's map: equal keys are replaced, other keys already there remain.
    for (auto& [key, value] : read) {
        out[key] = std::move(value);
    }
    return true;
}

bool KeyValueStore::save(vfs::base_filesystem& filesystem, const vfs::path& file,
                         const Entries& entries) {
    Json::Value root(Json::objectValue);
    // Must match the number load accepts, or the next start would refuse the file.
    root["formatVersion"] = 1;
    // Made an object explicitly, so an empty map is written as {}. A default value would be
    // written as null, which load rejects.
    Json::Value data(Json::objectValue);
    for (const auto& [key, value] : entries) {
        data[key] = value;
    }
    root["data"] = data;
    const Json::StreamWriterBuilder writer;
    std::error_code ec;
    if (!filesystem.write_file_atomic(file, Json::writeString(writer, root), ec)) {
        LOG_BREADCRUMB(Error, parsing)
            << "Failed to save UI state file: " << file.native() << ".tmp: " << ec.message();
        REPORT_EVENT(Error) << "Failed to save UI state file";
        return false;
    }
    return true;
}
