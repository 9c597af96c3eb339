/*
 * Implements a hash table with linear probing over entries kept in a separate array. A key's hash
 * picks a home slot, slotOf() walks on to the match or to an empty slot, and the slot's number
 * leads to the entry, whose texts lie in the blocks. assign() grows the slots before it probes, so
 * an empty slot is left to end each walk. A pointer from find() holds only until an assign() moves
 * the entries or clear() drops them.
 */
#include "common/src/vashel/Sha1CacheTable.h"

#include <algorithm>
#include <functional>

namespace vashel {

namespace {

constexpr std::size_t kBlockBytes = 64 << 10;
// A power of two, and doubling keeps it one: slot positions are taken with the mask size - 1.
constexpr std::size_t kLeastSlots = 16;

std::size_t hashOf(std::string_view key) {
    return std::hash<std::string_view>()(key);
}

// The low bits already pick the slot, so the upper ones tell colliding keys apart better. Widening
// first keeps the shift defined where size_t has 32 bits; the tag is then 0 and the key comparison
// decides.
std::uint32_t tagOf(std::size_t hash) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
}

// Half full at most, so that probe runs stay short.
std::size_t slotsFor(std::size_t keys) {
    // 8 keys fit the least 16 slots; 9 keys need 18 and get 32.
    std::size_t slots = kLeastSlots;
    while (slots < keys * 2) {
        slots *= 2;
    }
    return slots;
}

}  // namespace

void Sha1CacheTable::reserve(std::size_t keys) {
    entries_.reserve(keys);
    if (slotsFor(keys) > slots_.size()) {
        grow(slotsFor(keys));
    }
}

// Needs allocated slots with at least one empty, or the loop would not end. The mask wraps the
// walk: with 16 slots, 15 is followed by 0.
std::size_t Sha1CacheTable::slotOf(std::string_view key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0 || (slot.hashTag == tag && entries_[slot.entry - 1].key == key)) {
            return at;
        }
    }
}

const Sha1CacheTable::Value* Sha1CacheTable::find(std::string_view key) const {
    if (slots_.empty()) {
        return nullptr;
    }
    const Slot& slot = slots_[slotOf(key, hashOf(key))];
    if (slot.entry == 0 || !entries_[slot.entry - 1].present) {
        return nullptr;
    }
    return &entries_[slot.entry - 1].value;
}

void Sha1CacheTable::findMany(std::span<const std::string_view> keys,
                              std::span<const Value*> values) const {
    if (slots_.empty()) {
        std::fill(values.begin(), values.end(), nullptr);
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    constexpr std::size_t kGroup = 32;
    std::size_t hashes[kGroup];
    // Each pass reads what the pass before it asked for: slot, entry, then key bytes. The
    // prefetches look only at the home slot; slotOf() still does the real probing, so a collision
    // costs time but not correctness.
    for (std::size_t first = 0; first < keys.size(); first += kGroup) {
        const std::size_t n = std::min(kGroup, keys.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            hashes[i] = hashOf(keys[first + i]);
            __builtin_prefetch(&slots_[hashes[i] & mask]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Slot& slot = slots_[hashes[i] & mask];
            if (slot.entry != 0) {
                __builtin_prefetch(&entries_[slot.entry - 1]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Slot& slot = slots_[hashes[i] & mask];
            if (slot.entry != 0) {
                __builtin_prefetch(entries_[slot.entry - 1].key.data());
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Slot& slot = slots_[slotOf(keys[first + i], hashes[i])];
            values[first + i] = slot.entry != 0 && entries_[slot.entry - 1].present
                                    ? &entries_[slot.entry - 1].value
                                    : nullptr;
        }
    }
}

void Sha1CacheTable::assign(std::string_view key, std::string_view sha1,
                            std::int64_t lastWriteTime) {
    // Erased entries count too, since they still occupy slots. With 8 entries in 16 slots, a ninth
    // gives 18 > 16 and grows to 32. This must precede slotOf(), as growing would invalidate the
    // slot reference.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        grow(slotsFor(entries_.size() + 1));
    }
    const std::size_t hash = hashOf(key);
    Slot& slot = slots_[slotOf(key, hash)];
    if (slot.entry == 0) {
        entries_.push_back(Entry{keep(key), {}, false});
        slot = Slot{tagOf(hash), static_cast<std::uint32_t>(entries_.size())};
    }
    Entry& entry = entries_[slot.entry - 1];
    if (!entry.present) {
        entry.present = true;
        ++present_;
    }
    entry.value = Value{keep(sha1), lastWriteTime};
}

bool Sha1CacheTable::erase(std::string_view key) {
    if (slots_.empty()) {
        return false;
    }
    const Slot& slot = slots_[slotOf(key, hashOf(key))];
    if (slot.entry == 0 || !entries_[slot.entry - 1].present) {
        return false;
    }
    entries_[slot.entry - 1].present = false;
    --present_;
    return true;
}

void Sha1CacheTable::clear() {
    slots_.clear();
    entries_.clear();
    blocks_.clear();
    present_ = 0;
}

// Erased entries are placed again as well, so that assign() can revive them. Entry keys are
// distinct, so the first empty slot will do without comparing.
void Sha1CacheTable::grow(std::size_t capacity) {
    slots_.assign(capacity, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::size_t hash = hashOf(entries_[i].key);
        std::size_t at = hash & mask;
        while (slots_[at].entry != 0) {
            at = (at + 1) & mask;
        }
        slots_[at] = Slot{tagOf(hash), static_cast<std::uint32_t>(i + 1)};
    }
}

std::string_view Sha1CacheTable::keep(std::string_view text) {
    // A block is never filled past its reserved capacity, as reallocation would move bytes that
    // views point to. A text longer than kBlockBytes gets a block reserved to its size.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
        blocks_.emplace_back().reserve(std::max(kBlockBytes, text.size()));
    }
    std::string& block = blocks_.back();
    const std::size_t at = block.size();
    block.append(text);
    return std::string_view(block).substr(at, text.size());
}

}  // namespace vashel
