#pragma once
// The SHA-1 cache's table: digests and last-write times keyed by cache key,
// held in one open-addressing array whose keys and digests point into text
// blocks the table owns. A cache file of many thousand lines then loads into
// a handful of allocations instead of three per line, and a lookup touches
// one slot and the key's bytes instead of a bucket list and separate strings.
// One thread at a time (the cache locks around it); owns all its texts.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vashel {

class Sha1CacheTable {
public:
    struct Value {
        std::string_view sha1;
        std::int64_t lastWriteTime = 0;
    };

    // Room for this many keys without growing.
    void reserve(std::size_t keys);
    // The key's value; null when the key is absent.
    const Value* find(std::string_view key) const;
    // find() for each key: values[i] for keys[i]. Looking many keys up
    // together lets their memory reads overlap instead of waiting one after
    // the other, which is what a lookup in a large table mostly does.
    void findMany(std::span<const std::string_view> keys, std::span<const Value*> values) const;
    // Sets the key's value, copying the texts; a later value replaces an
    // earlier one.
    void assign(std::string_view key, std::string_view sha1, std::int64_t lastWriteTime);
    // False when the key was absent.
    bool erase(std::string_view key);
    void clear();
    std::size_t size() const { return present_; }

    // Calls visit(key, value) for every key, in the order the keys were
    // first assigned.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const Entry& entry : entries_) {
            if (entry.present) {
                visit(entry.key, entry.value);
            }
        }
    }

private:
    // Entries stay in the order they were first assigned, which for a loaded
    // cache file is the file's path order: the entries and key texts of one
    // folder lie together, and a walk through that folder touches little
    // memory. Only the slots, small and hashed, are reached at random.
    struct Entry {
        std::string_view key;
        Value value;
        // An erased key keeps its entry, so that its slot needs no
        // tombstone; assigning the key again revives it.
        bool present = false;
    };
    // An empty slot holds entry 0; others hold their entry's index + 1 and
    // the upper half of the key's hash, checked before the key is compared.
    struct Slot {
        std::uint32_t hashTag = 0;
        std::uint32_t entry = 0;
    };

    // The slot holding the key, or the empty slot where it would go.
    std::size_t slotOf(std::string_view key, std::size_t hash) const;
    void grow(std::size_t capacity);
    std::string_view keep(std::string_view text);

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::size_t present_ = 0;
    // Texts are appended to the last block; a full block is left as it is,
    // so that the views into it stay valid.
    std::deque<std::string> blocks_;
};

}  // namespace vashel
