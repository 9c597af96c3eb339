#pragma once
// A map whose entries stay valid for a fixed lifetime after they were put:
// a lookup finds an expired entry gone (and drops it). No size limit and no
// background pruning. Any thread; every call takes the cache's own lock, and
// no lock is held while the caller works with a value (it gets a copy).

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

// Where a cache reads the time; tests step it by hand.
using SteadyClockSource = std::function<std::chrono::steady_clock::time_point()>;

template <typename Key, typename Value>
class Cache {
public:
    using Clock = SteadyClockSource;

    explicit Cache(std::chrono::seconds lifetime, Clock clock = &std::chrono::steady_clock::now)
        : lifetime_(lifetime), clock_(std::move(clock)) {}

    std::optional<Value> get(const Key& key) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        auto found = entries_.find(key);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        // An entry at exactly the end of its lifetime is still valid.
        if (found->second.stamp + lifetime_ < clock_()) {
            entries_.erase(found);
            return std::nullopt;
        }
        return found->second.value;
    }

    void put(const Key& key, Value value) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        entries_.insert_or_assign(key, Entry{clock_(), std::move(value)});
    }

private:
    struct Entry {
        std::chrono::steady_clock::time_point stamp;
        Value value;
    };

    std::chrono::seconds lifetime_;
    Clock clock_;
    std::map<Key, Entry> entries_;
    std::recursive_mutex lock_;
};

}  // namespace util
