#pragma once
// The pages' own interface state: a flat map of text keys to text values,
// loaded once at construction and written back a fixed delay after the last
// change, on the event thread whose I/O context the store is given.
//
// Threads: get/set/remove from any thread; the delayed save runs on the I/O
// context's thread; destruction (which writes a pending change at once) on the
// owner's thread. Ownership: the controller owns the store; the filesystem is
// not owned and must outlive it. A save handler that runs after the store is
// gone finds nothing and does nothing.

#include "common/src/utils/filesystem/base_filesystem.h"

#include <asio/io_context.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

class KeyValueStore {
public:
    using Entries = std::map<std::string, std::string>;

    KeyValueStore(vantor::filesystem::base_filesystem& filesystem, asio::io_context& context,
                  vantor::filesystem::path file, std::chrono::steady_clock::duration saveDelay);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    std::optional<std::string> get(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    // True when the state file holds the current entries (test and teardown aid).
    bool savePending() const;

    // False (with the error logged and reported) when the file is there but
    // cannot be read or is not a state file; a missing file is an empty store.
    static bool load(vantor::filesystem::base_filesystem& filesystem,
                     const vantor::filesystem::path& file, Entries& out);
    // Writes the entries through a temporary file renamed over the state file.
    static bool save(vantor::filesystem::base_filesystem& filesystem,
                     const vantor::filesystem::path& file, const Entries& entries);

private:
    struct State;
    void scheduleSave();

    // Shared with the timer's handler through a weak reference only.
    std::shared_ptr<State> state_;
};
