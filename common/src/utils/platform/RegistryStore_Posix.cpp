/*
 * Keeps all keys in one JSON object and carries out each operation as a full load, a lookup that
 * ignores ASCII case and, for changes, a rewrite of the file. Reads take no lock, because a save
 * replaces the file in one step and a reader meets either the old or the new text. A write must
 * hold StoreLock from before its load until after its save, or a change another process made in
 * between would be lost. Loading tells usable, damaged and unreadable stores apart, and reading
 * and writing treat a damaged one differently.
 */
#include "common/src/utils/platform/RegistryStore_Posix.h"

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "common/src/utils/json/JsonParse.h"
#include "common/src/utils/logging/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform::registry_store {
namespace {

namespace vfs = vantor::filesystem;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Adding 32 turns 'A' (65) into 'a' (97). Bytes outside A-Z, those of multi-byte UTF-8
        // characters included, must match exactly.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// The member's own name when one matches, else nothing.
std::optional<std::string> findMember(const Json::Value& object, const std::string& name) {
    // Callers index the object with the spelling returned here, since JsonCpp's own lookup is
    // case-sensitive.
    for (const std::string& member : object.getMemberNames()) {
        if (sameIgnoringCase(member, name)) {
            return member;
        }
    }
    return std::nullopt;
}

// Takes lower-case digits only, the form writeValue() produces: "4f" gives 4 * 16 + 15 = 79, while
// "4F" or an odd length gives nothing. Empty text gives empty bytes.
std::optional<std::string> fromHex(const std::string& hex) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]);
        int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// What a load found.
struct LoadedStore {
    std::optional<Json::Value> root;  // nothing when the file cannot be used
    bool damaged = false;             // read, but not a JSON object
};

LoadedStore loadStore() {
    std::string text;
    std::error_code error = vfs::load_file(vfs::default_filesystem(), storeFile(), text);
    // A missing file is not reported; with no text loaded it is taken as an empty store, like a
    // file of zero length.
    if (error && error != std::errc::no_such_file_or_directory) {
        LOG_BREADCRUMB(Error, config)
            << "Registry store " << storeFile() << " cannot be read: " << error.message();
        // Neither a root nor the damaged mark: the content is unknown, so storeForWriting() must
        // not set the file aside.
        return {};
    }
    if (text.empty()) {
        return {Json::Value(Json::objectValue)};
    }
    vantor::json::ParseError parseError;
    Json::Value root;
    if (!vantor::json::parse(root, text, {}, parseError) || !root.isObject()) {
        LOG_BREADCRUMB(Error, config)
            << "Registry store " << storeFile() << " is not a JSON object: " << parseError.message;
        return {std::nullopt, true};
    }
    return {root};
}

// A damaged store reads as empty, and its first write keeps it aside
// beside itself before starting afresh; one that cannot be read at all is
// left alone.
std::optional<Json::Value> storeForReading() {
    LoadedStore loaded = loadStore();
    if (loaded.damaged) {
        return Json::Value(Json::objectValue);
    }
    return std::move(loaded.root);
}

// May set the file aside, so writeValue() calls it only once it holds the lock.
std::optional<Json::Value> storeForWriting() {
    LoadedStore loaded = loadStore();
    if (!loaded.damaged) {
        return std::move(loaded.root);
    }
    std::error_code error;
    const vfs::path kept =
        vfs::backup_unreadable_file(vfs::default_filesystem(), storeFile(), error);
    if (error) {
        LOG_BREADCRUMB(Error, config)
            << "Registry store " << storeFile()
            << " cannot be kept aside, left as it is: " << error.message();
        // Giving up here protects the damaged content, which a save would otherwise replace with
        // no copy kept.
        return std::nullopt;
    }
    LOG_BREADCRUMB(Warning, config)
        << "Registry store " << storeFile() << " kept aside as " << kept << "; starting a new one";
    return Json::Value(Json::objectValue);
}

bool saveStore(const Json::Value& root) {
    vfs::base_filesystem& fs = vfs::default_filesystem();
    vfs::path file = storeFile();
    Json::StreamWriterBuilder writer;
    std::error_code error;
    if (!fs.write_file_atomic(file, Json::writeString(writer, root) + "\n", error)) {
        LOG_BREADCRUMB(Error, config)
            << "Registry store " << file << " cannot be written: " << error.message();
        return false;
    }
    return true;
}

// Holds the store's lock file while it lives, so read-change-write of one
// process never mixes with another's.
class StoreLock {
public:
    // The lock sits on a separate file because a save replaces the store file itself, and a lock
    // on the replaced file would not hold off a process that opens the new one. The folder has to
    // exist first, or open() could not create the lock file.
    StoreLock() {
        std::error_code ignored;
        vfs::default_filesystem().create_directories(storeFile().parent_path(), ignored);
        std::string lockFile = storeFile().native() + ".lock";
        // Close-on-exec keeps the descriptor out of started programs, which could otherwise keep
        // the lock taken after this object is gone.
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // Waits while another holder has the lock; a signal that interrupts the wait starts it
            // again.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

vfs::path storeFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    vfs::path folder;
    // An empty or relative XDG_CONFIG_HOME is ignored. When HOME is unset too, the folder becomes
    // "/.config".
    if (config != nullptr && config[0] == '/') {
        folder = vfs::path::from_native(config);
    } else {
        const char* home = std::getenv("HOME");
        folder = vfs::path::from_native(home != nullptr ? home : "/") / ".config";
    }
    return folder / "Vantor" / "registry.json";
}

std::optional<bool> keyExists(const std::string& keyPath) {
    std::optional<Json::Value> store = storeForReading();
    if (!store) {
        return std::nullopt;
    }
    return findMember(*store, keyPath).has_value();
}

std::optional<Value> readValue(const std::string& keyPath, const std::string& name,
                               int& errorNumber) {
    std::optional<Json::Value> store = storeForReading();
    if (!store) {
        errorNumber = EACCES;
        return std::nullopt;
    }
    // Set ahead of the lookups so that the early returns below, those for a malformed entry or bad
    // hexadecimal included, report "not found"; success sets it to 0 at the end.
    errorNumber = ENOENT;
    std::optional<std::string> key = findMember(*store, keyPath);
    if (!key || !(*store)[*key].isObject()) {
        return std::nullopt;
    }
    const Json::Value& values = (*store)[*key];
    std::optional<std::string> member = findMember(values, name);
    if (!member) {
        return std::nullopt;
    }
    const Json::Value& entry = values[*member];
    // A const lookup of an absent member yields a null value, which fails isString(), so presence
    // needs no test of its own.
    if (!entry.isObject() || !entry["type"].isString() || !entry["data"].isString()) {
        return std::nullopt;
    }
    Value value{entry["type"].asString(), entry["data"].asString()};
    if (value.type == "binary") {
        std::optional<std::string> bytes = fromHex(value.data);
        if (!bytes) {
            return std::nullopt;
        }
        value.data = std::move(*bytes);
    }
    errorNumber = 0;
    return value;
}

bool writeValue(const std::string& keyPath, const std::optional<std::string>& name,
                const Value& value) {
    StoreLock lock;
    if (!lock.held()) {
        LOG_BREADCRUMB(Error, config) << "Registry store " << storeFile() << " cannot be locked";
        return false;
    }
    std::optional<Json::Value> store = storeForWriting();
    if (!store) {
        return false;
    }
    // An existing key keeps its stored spelling; a new one is filed under the caller's.
    std::string key = findMember(*store, keyPath).value_or(keyPath);
    Json::Value& values = (*store)[key];
    // A new key starts as null and becomes an object here; an entry of another kind is replaced,
    // losing what it held.
    if (!values.isObject()) {
        values = Json::Value(Json::objectValue);
    }
    if (name) {
        Json::Value entry(Json::objectValue);
        entry["type"] = value.type;
        if (value.type == "binary") {
            static const char kDigits[] = "0123456789abcdef";
            std::string hex;
            // Unsigned bytes keep the shift from giving a negative index: 0xAF yields 10 and 15,
            // hence "af".
            for (unsigned char byte : value.data) {
                hex.push_back(kDigits[byte >> 4]);
                hex.push_back(kDigits[byte & 15]);
            }
            entry["data"] = hex;
        } else {
            entry["data"] = value.data;
        }
        values[findMember(values, *name).value_or(*name)] = entry;
    }
    return saveStore(*store);
}

}  // namespace platform::registry_store
