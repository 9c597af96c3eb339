#pragma once
// SHA-1 digests of files, remembered with each file's last-write time and kept
// across runs in a cache file. Every member function may be called from
// several threads at once; hashing runs outside the lock. The filesystem is
// not owned and must outlive the cache.

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/Sha1CacheTable.h"

class Sha1Cacher {
public:
    struct Entry {
        std::string sha1;
        std::int64_t lastWriteTime = 0;
    };
    // In path order, as the cache file lists the entries.
    using Table = std::map<vantor::filesystem::path, Entry>;

    Sha1Cacher(vantor::filesystem::base_filesystem& fs, vantor::filesystem::path cachePath);
    ~Sha1Cacher();
    Sha1Cacher(const Sha1Cacher&) = delete;
    Sha1Cacher& operator=(const Sha1Cacher&) = delete;

    // The file's SHA-1; the empty text when the file cannot be read.
    std::string get(const vantor::filesystem::path& file);
    // As get(), with the file's last-write time already read by the caller
    // (nullopt when that query failed), so that it is not asked again.
    std::string get(const vantor::filesystem::path& file,
                    std::optional<std::int64_t> lastWriteTime);
    // The remembered digest when the remembered time is exactly the given
    // one, that is when get() would answer from the table without hashing.
    std::optional<std::string> current(const vantor::filesystem::path& file,
                                       std::int64_t lastWriteTime) const;
    // As current(), for the file whose cache_key() the caller already holds.
    std::optional<std::string> currentByKey(std::string_view key, std::int64_t lastWriteTime) const;
    // currentByKey() for many files at once, which is quicker than one by
    // one: each lookup's sha1 is set when its digest is current, cleared
    // otherwise. The digest's text is the cache's own: valid as long as the
    // cache, whatever is remembered meanwhile.
    struct Lookup {
        std::string_view key;
        std::int64_t lastWriteTime = 0;
        std::optional<std::string_view> sha1;
    };
    void currentViews(std::span<Lookup> lookups) const;
    // A digest computed outside the cache: the SHA-1 of the file with that
    // key (nullopt when it could not be read) and the last-write time taken
    // before hashing (nullopt when that query failed).
    struct Computed {
        std::string key;
        std::optional<std::string> sha1;
        std::optional<std::int64_t> lastWriteTime;
    };
    // Stores what get() would have stored for each, under one lock for the
    // whole batch, and empties the batch.
    void remember(std::vector<Computed>& computed);
    // Writes the table through a temporary file when it differs from the
    // cache file's content; failures are not reported.
    void save();

    Table snapshot() const;
    // Whether the table holds no digest at all.
    bool empty() const;

private:
    void load();
    void rememberLocked(Computed computed);

    vantor::filesystem::base_filesystem& fs_;
    vantor::filesystem::path cachePath_;
    mutable std::shared_mutex lock_;
    // Keyed by each path's flat generic text (cache_key), so that a lookup
    // neither builds a path nor compares long common prefixes component by
    // component; put in path order only when written or copied.
    vashel::Sha1CacheTable table_;
    // Whether the table may differ from the cache file.
    bool changed_ = true;
};
