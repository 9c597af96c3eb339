#pragma once
// SHA-1 digests of files, remembered with each file's last-write time and kept
// across runs in a cache file. get(), current(), save() and snapshot() may be
// called from several threads at once; hashing runs outside the lock. The filesystem is not owned
// and must outlive the cache.

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "common/src/utils/filesystem/base_filesystem.h"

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
    // Writes the table through a temporary file when it differs from the
    // cache file's content; failures are not reported.
    void save();

    Table snapshot() const;

private:
    void load();

    vantor::filesystem::base_filesystem& fs_;
    vantor::filesystem::path cachePath_;
    mutable std::shared_mutex lock_;
    // Hashed, so that a lookup does not compare long common path prefixes
    // component by component; put in path order only when written or copied.
    std::unordered_map<vantor::filesystem::path, Entry> table_;
    // Whether the table may differ from the cache file.
    bool changed_ = true;
};
