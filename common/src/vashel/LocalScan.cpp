#include "common/src/vashel/LocalScan.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "common/src/vashel/FileDigest.h"
#include "common/src/vashel/LargestFirstQueue.h"
#include "common/src/vashel/Sha1CacheKey.h"
#include "common/src/vashel/Sha1Cacher.h"
#include "common/src/vashel/TaskGroup.h"

namespace vashel {

using vantor::filesystem::entry_details;
using vantor::filesystem::file_type;
using vantor::filesystem::path;

namespace {

using HashResult = std::pair<path, file_entry>;

bool isExecutable(std::uint32_t permissions) {
    return permissions != vantor::filesystem::permissions_unknown && (permissions & 0111) != 0;
}

// A file whose cached digest is not current.
struct PendingFile {
    std::string cacheKey;
    path full;
    path relative;
    std::uint64_t size = 0;
    bool executable = false;
    std::optional<std::int64_t> lastWriteTime;
};

// The hashing of the files the cache cannot answer: eight workers share one
// queue that hands out the largest file first, so that they are fed by bytes,
// not by file count, and no worker is left with a big file at the end. Files
// reach the queue in batches, so that the walk does not stop for a lock and a
// wake-up at every file. The pool starts with the first file, so that a scan
// the cache answers entirely starts no threads. add() and collect() belong to
// the scanning thread.
class Hashing {
public:
    Hashing(vantor::filesystem::base_filesystem& fs, Sha1Cacher& cache) : fs_(fs), cache_(cache) {}
    // Closing lets the workers leave before the pool joins them.
    ~Hashing() { queue_.close(); }
    Hashing(const Hashing&) = delete;
    Hashing& operator=(const Hashing&) = delete;

    void add(PendingFile file) {
        if (!workers_) {
            workers_.emplace("sha1_worker", kSha1Workers);
            for (int i = 0; i < kSha1Workers; ++i) {
                workers_->add([this] { return hashQueued(); }, 0);
            }
        }
        batchBytes_ += file.size;
        const std::uint64_t size = file.size;
        batch_.push_back({size, std::move(file)});
        if (batch_.size() >= kBatchFiles || batchBytes_ >= kBatchBytes) {
            queue_.add(batch_);
            batchBytes_ = 0;
        }
    }

    // Waits for every added file; a worker's failure is raised again here.
    std::vector<HashResult> collect() {
        queue_.add(batch_);
        queue_.close();
        std::vector<HashResult> all;
        if (!workers_) {
            return all;
        }
        for (std::vector<HashResult>& done : workers_->collect()) {
            std::move(done.begin(), done.end(), std::back_inserter(all));
        }
        return all;
    }

private:
    // On a worker: hashes queued files until the queue is closed and empty.
    // The cache has just been asked by the walk, so the worker goes straight
    // to the files. Small files are taken several at once and the digests are
    // handed to the cache when the worker ends, so that neither the workers
    // nor the walk's lookups keep meeting at a lock.
    std::vector<HashResult> hashQueued() {
        std::vector<HashResult> done;
        std::vector<Sha1Cacher::Computed> computed;
        std::vector<PendingFile> taken;
        while (queue_.takeSome(taken, kTakeFiles, kTakeBytes)) {
            for (PendingFile& file : taken) {
                std::optional<std::string> sha1 = sha1_of_file(fs_, file.full);
                if (!sha1) {
                    std::cerr << "could not read " << file.full << " to hash it\n" << std::flush;
                }
                done.emplace_back(std::move(file.relative), file_entry{sha1.value_or(std::string()),
                                                                       file.executable, file.size});
                computed.push_back({std::move(file.cacheKey), std::move(sha1), file.lastWriteTime});
            }
            taken.clear();
        }
        cache_.remember(computed);
        return done;
    }

    static constexpr std::size_t kBatchFiles = 32;
    static constexpr std::uint64_t kBatchBytes = 4 << 20;
    static constexpr std::size_t kTakeFiles = 8;
    static constexpr std::uint64_t kTakeBytes = 1 << 20;

    vantor::filesystem::base_filesystem& fs_;
    Sha1Cacher& cache_;
    std::vector<LargestFirstQueue<PendingFile>::Weighted> batch_;
    std::uint64_t batchBytes_ = 0;
    LargestFirstQueue<PendingFile> queue_;
    std::optional<threadpool::TaskGroup<std::vector<HashResult>>> workers_;
};

// Records one entry of the walk; false when the walk must stop. Files whose
// cached digest is current are entered at once; the others go to the hashing
// workers. Lives on the scanning thread.
class EntryVisitor {
public:
    EntryVisitor(vantor::filesystem::base_filesystem& fs, Sha1Cacher& cache, Hashing& hashing,
                 release& tree, std::vector<HashResult>& cached, std::error_code& ec)
        : fs_(fs), cache_(cache), hashing_(hashing), tree_(tree), cached_(cached), ec_(ec) {}

    // The component folder itself, which no walk returns.
    bool visitFolder(const path& folder) {
        const entry_details details = fs_.symlink_details(folder, ec_);
        if (ec_) {
            std::cerr << "symlink_status failed with path " << folder << " error: " << ec_.message()
                      << "\n"
                      << std::flush;
            return false;
        }
        return visit(folder, path(), details);
    }

    // An entry whose details were taken without an error.
    bool visit(const path& full, path relative, const entry_details& details) {
        switch (details.status.type) {
            case file_type::directory:
                tree_.directories.insert(std::move(relative));
                return true;
            case file_type::regular: {
                if (details.size_error) {
                    ec_ = details.size_error;
                    std::cerr << "file_size failed with path " << full
                              << " error: " << ec_.message() << "\n"
                              << std::flush;
                    return false;
                }
                addFile(full, std::move(relative), details,
                        isExecutable(details.status.permissions));
                return true;
            }
            case file_type::symlink: {
                path target = fs_.read_symlink(full, ec_);
                if (ec_) {
                    return false;
                }
                tree_.links[std::move(relative)] = std::move(target);
                return true;
            }
            default:
                std::cerr << full << " is something we can't handle yet\n" << std::flush;
                return false;
        }
    }

private:
    void addFile(const path& full, path relative, const entry_details& details, bool executable) {
        const std::uint64_t size = details.size;
        std::optional<std::int64_t> time;
        assign_cache_key(full, key_);
        if (!details.last_write_error) {
            time = details.last_write.time_since_epoch().count();
            if (std::optional<std::string> sha1 = cache_.currentByKey(key_, *time)) {
                cached_.emplace_back(std::move(relative),
                                     file_entry{std::move(*sha1), executable, size});
                return;
            }
        }
        hashing_.add(PendingFile{key_, full, std::move(relative), size, executable, time});
    }

    vantor::filesystem::base_filesystem& fs_;
    Sha1Cacher& cache_;
    Hashing& hashing_;
    release& tree_;
    std::vector<HashResult>& cached_;
    std::error_code& ec_;
    // Reused for every file, so that a lookup allocates nothing.
    std::string key_;
};

// The entry's path below the folder: its first n components dropped.
path relativeTo(const path& entry, std::size_t folderComponents) {
    const auto& components = entry.components();
    if (folderComponents == 0) {
        return entry;
    }
    if (components.size() <= folderComponents) {
        return path();
    }
    return path(components.begin() + static_cast<std::ptrdiff_t>(folderComponents),
                components.end(), std::string());
}

// Walks the folder; false when the walk stopped early.
bool walkFolder(vantor::filesystem::base_filesystem& fs, const path& folder, EntryVisitor& visitor,
                std::error_code& ec) {
    const std::size_t n = folder.components().size();
    using vantor::filesystem::entry_query;
    for (vantor::filesystem::recursive_directory_iterator it(fs, folder, ec, entry_query::details);
         !it.is_over(); ++it) {
        if (ec) {
            std::cerr << "Error while iterating:" << ec.message() << "\n" << std::flush;
            return false;
        }
        path relative = relativeTo(it->path(), n);
        if (it->status_error()) {
            ec = it->status_error();
            std::cerr << "symlink_status failed with path " << it->path()
                      << " error: " << ec.message() << "\n"
                      << std::flush;
            return false;
        }
        // The entry's path is the folder joined with the relative path already.
        if (!visitor.visit(it->path(), std::move(relative), it->taken())) {
            return false;
        }
    }
    return true;
}

}  // namespace

release scan_local_files(vantor::filesystem::base_filesystem& fs, const path& folder,
                         const path& cacheFile, std::error_code& ec, FolderMembership membership) {
    Sha1Cacher cache(fs, cacheFile);
    release tree;
    std::vector<HashResult> files;
    {
        Hashing hashing(fs, cache);
        ec.clear();
        EntryVisitor visitor(fs, cache, hashing, tree, files, ec);
        const bool folderSeen =
            membership == FolderMembership::Excluded || visitor.visitFolder(folder);
        if (!folderSeen || !walkFolder(fs, folder, visitor, ec) || ec) {
            tree.valid = false;
            if (ec) {
                std::cerr << "Failed to iterate over the " << folder
                          << " directory: " << ec.message() << "\n"
                          << std::flush;
            }
        }
        std::vector<HashResult> hashed = hashing.collect();
        std::move(hashed.begin(), hashed.end(), std::back_inserter(files));
    }
    // Each relative path is met once. Sorted first, the files go into the tree
    // at its end, without a search down the tree for every one.
    std::sort(files.begin(), files.end(), [](const HashResult& a, const HashResult& b) {
        return TreePathLess()(a.first, b.first);
    });
    for (auto& [relative, entry] : files) {
        tree.files.emplace_hint(tree.files.end(), std::move(relative), std::move(entry));
    }
    return tree;
}

}  // namespace vashel
