#include "common/src/vashel/LocalScan.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>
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

bool isExecutable(std::uint32_t permissions) {
    return permissions != vantor::filesystem::permissions_unknown && (permissions & 0111) != 0;
}

// A folder met by the walk: its path below the component folder and the
// cache key of its full path, so that a file's key is the folder's key and
// its name.
struct Folder {
    path relative;
    path full;
    std::string key;
};

// A file met by the walk, kept small: its path is built only when the file
// goes into the tree, from its folder and its name.
struct FoundFile {
    std::uint32_t folder = 0;
    std::uint32_t nameAt = 0;
    std::uint32_t nameSize = 0;
    bool executable = false;
    std::uint64_t size = 0;
    // The cached digest (text the cache keeps), or the hashed one.
    std::string_view sha1;
    // Its details could not be taken.
    bool failed = false;
};

// A file whose cached digest is not current.
struct PendingFile {
    std::uint32_t found = 0;
    std::string cacheKey;
    path full;
    std::optional<std::int64_t> lastWriteTime;
    // The walk took only the entry's type: the worker asks for the rest.
    bool detailsPending = false;
};

// What a worker learnt of one file.
struct Digest {
    std::uint32_t found = 0;
    std::string sha1;
    // Set when the worker took the file's details itself.
    bool detailed = false;
    std::uint64_t size = 0;
    bool executable = false;
};

// A file whose details could not be taken; the error is empty when the entry
// is no longer a regular file.
struct Failure {
    std::uint32_t found = 0;
    std::error_code error;
};

struct Hashed {
    std::vector<Digest> digests;
    std::vector<Failure> failures;
};

// The hashing of the files the cache cannot answer: eight workers share one
// queue that hands out the largest file first, so that they are fed by bytes,
// not by file count, and no worker is left with a big file at the end. Files
// reach the queue in batches, so that the walk does not stop for a lock and a
// wake-up at every file. The pool starts with the first file, so that a scan
// the cache answers entirely starts no threads. Files whose size the walk did
// not take are handed out one at a time, so that their bytes still spread.
// add() and collect() belong to the scanning thread.
class Hashing {
public:
    Hashing(vantor::filesystem::base_filesystem& fs, Sha1Cacher& cache, bool sizesKnown)
        : fs_(fs), cache_(cache), takeFiles_(sizesKnown ? kTakeFiles : 1) {}
    // Closing lets the workers leave before the pool joins them.
    ~Hashing() { queue_.close(); }
    Hashing(const Hashing&) = delete;
    Hashing& operator=(const Hashing&) = delete;

    void add(PendingFile file, std::uint64_t size) {
        if (!workers_) {
            workers_.emplace("sha1_worker", kSha1Workers);
            for (int i = 0; i < kSha1Workers; ++i) {
                workers_->add([this] { return hashQueued(); }, 0);
            }
        }
        batchBytes_ += size;
        batch_.push_back({size, std::move(file)});
        if (batch_.size() >= kBatchFiles || batchBytes_ >= kBatchBytes) {
            queue_.add(batch_);
            batchBytes_ = 0;
        }
    }

    // Waits for every added file; a worker's failure is raised again here.
    Hashed collect() {
        queue_.add(batch_);
        queue_.close();
        Hashed all;
        if (!workers_) {
            return all;
        }
        for (Hashed& done : workers_->collect()) {
            std::move(done.digests.begin(), done.digests.end(), std::back_inserter(all.digests));
            std::move(done.failures.begin(), done.failures.end(), std::back_inserter(all.failures));
        }
        return all;
    }

private:
    // On a worker: hashes queued files until the queue is closed and empty.
    // The cache has just been asked by the walk, so the worker goes straight
    // to the files. Small files are taken several at once and the digests are
    // handed to the cache in batches, so that neither the workers nor the
    // walk's lookups keep meeting at a lock.
    Hashed hashQueued() {
        Hashed done;
        std::vector<Sha1Cacher::Computed> computed;
        std::vector<PendingFile> taken;
        while (queue_.takeSome(taken, takeFiles_, kTakeBytes)) {
            for (PendingFile& file : taken) {
                Digest digest{file.found, std::string(), file.detailsPending, 0, false};
                if (file.detailsPending && !takeDetails(file, digest, done.failures)) {
                    continue;
                }
                std::optional<std::string> sha1 = sha1_of_file(fs_, file.full);
                if (!sha1) {
                    std::cerr << "could not read " << file.full << " to hash it\n" << std::flush;
                }
                digest.sha1 = sha1.value_or(std::string());
                done.digests.push_back(std::move(digest));
                computed.push_back({std::move(file.cacheKey), std::move(sha1), file.lastWriteTime});
            }
            taken.clear();
            // Handed over now and then rather than all at the end, where
            // the eight workers' batches would meet at the cache's lock one
            // after the other while the scan waits.
            if (computed.size() >= kRememberTogether) {
                cache_.remember(computed);
            }
        }
        cache_.remember(computed);
        return done;
    }

    // The details the walk left out, named as the walk names them when they
    // cannot be taken; false then.
    bool takeDetails(PendingFile& file, Digest& digest, std::vector<Failure>& failures) {
        std::error_code ec;
        const entry_details details = fs_.symlink_details(file.full, ec);
        if (ec) {
            std::cerr << "symlink_status failed with path " << file.full
                      << " error: " << ec.message() << "\n"
                      << std::flush;
            failures.push_back({file.found, ec});
            return false;
        }
        if (details.status.type != file_type::regular) {
            std::cerr << file.full << " changed while it was scanned\n" << std::flush;
            failures.push_back({file.found, std::error_code()});
            return false;
        }
        if (details.size_error) {
            std::cerr << "file_size failed with path " << file.full
                      << " error: " << details.size_error.message() << "\n"
                      << std::flush;
            failures.push_back({file.found, details.size_error});
            return false;
        }
        digest.size = details.size;
        digest.executable = isExecutable(details.status.permissions);
        if (!details.last_write_error) {
            file.lastWriteTime = details.last_write.time_since_epoch().count();
        }
        return true;
    }

    static constexpr std::size_t kBatchFiles = 32;
    static constexpr std::uint64_t kBatchBytes = 4 << 20;
    static constexpr std::size_t kTakeFiles = 8;
    static constexpr std::uint64_t kTakeBytes = 1 << 20;
    static constexpr std::size_t kRememberTogether = 128;

    vantor::filesystem::base_filesystem& fs_;
    Sha1Cacher& cache_;
    const std::size_t takeFiles_;
    std::vector<LargestFirstQueue<PendingFile>::Weighted> batch_;
    std::uint64_t batchBytes_ = 0;
    LargestFirstQueue<PendingFile> queue_;
    std::optional<threadpool::TaskGroup<Hashed>> workers_;
};

// The name's first eight bytes as a number that orders like the bytes do
// (names hold no NUL, so a shorter name's padding sorts it first).
std::uint64_t namePrefixOf(std::string_view name) {
    std::uint64_t prefix = 0;
    const std::size_t n = std::min<std::size_t>(name.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        prefix |= std::uint64_t(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
    }
    return prefix;
}

// Records the walk's entries; false when the walk must stop. Files whose
// cached digest is current are answered at once; the others go to the
// hashing workers. Lives on the scanning thread.
class EntryVisitor {
public:
    // With `typesOnly`, the walk gives regular files' types alone, and the
    // workers take their details.
    EntryVisitor(vantor::filesystem::base_filesystem& fs, Sha1Cacher& cache, Hashing& hashing,
                 release& tree, std::error_code& ec, bool typesOnly)
        : fs_(fs), cache_(cache), hashing_(hashing), tree_(tree), ec_(ec), typesOnly_(typesOnly) {}

    // The component folder, the first folder of the walk; a member of the
    // tree only when asked.
    bool visitFolder(const path& folder, FolderMembership membership) {
        folders_.push_back(Folder{path(), folder, cache_key(folder)});
        if (membership == FolderMembership::Excluded) {
            return true;
        }
        const entry_details details = fs_.symlink_details(folder, ec_);
        if (ec_) {
            std::cerr << "symlink_status failed with path " << folder << " error: " << ec_.message()
                      << "\n"
                      << std::flush;
            return false;
        }
        switch (details.status.type) {
            case file_type::directory:
                tree_.directories.insert(path());
                return true;
            case file_type::symlink:
                return addLink(folder, path());
            case file_type::regular:
                // The walk cannot list it and reports why.
                return true;
            default:
                std::cerr << folder << " is something we can't handle yet\n" << std::flush;
                ec_ = unsupported_entry_error();
                return false;
        }
    }

    // An entry of the given folder whose details were taken without an
    // error; `folderOf` receives the folder index of a directory entry.
    bool visit(const path& full, std::uint32_t folder, std::string_view name,
               const entry_details& details, std::uint32_t& folderOf) {
        switch (details.status.type) {
            case file_type::directory: {
                path relative = folders_[folder].relative.child(name);
                tree_.directories.insert(relative);
                folderOf = static_cast<std::uint32_t>(folders_.size());
                folders_.push_back(Folder{std::move(relative), full, cache_key(full)});
                return true;
            }
            case file_type::regular:
                if (details.size_error) {
                    ec_ = details.size_error;
                    std::cerr << "file_size failed with path " << full
                              << " error: " << ec_.message() << "\n"
                              << std::flush;
                    return false;
                }
                addFile(full, folder, name, details);
                return true;
            case file_type::symlink:
                return addLink(full, folders_[folder].relative.child(name));
            default:
                std::cerr << full << " is something we can't handle yet\n" << std::flush;
                ec_ = unsupported_entry_error();
                return false;
        }
    }

    // Once the walk is over: the files still waiting for the cache.
    void finishWalk() { askCache(); }

    // Puts the files into the tree with what the workers learnt of them;
    // files whose details could not be taken are left out.
    void enterFiles(Hashed& hashed) {
        for (Digest& digest : hashed.digests) {
            FoundFile& file = files_[digest.found];
            file.sha1 = digest.sha1;
            if (digest.detailed) {
                file.size = digest.size;
                file.executable = digest.executable;
            }
        }
        for (const Failure& failure : hashed.failures) {
            files_[failure.found].failed = true;
        }
        enterInTreeOrder();
    }

private:
    bool addLink(const path& full, path relative) {
        path target = fs_.read_symlink(full, ec_);
        if (ec_) {
            return false;
        }
        tree_.links[std::move(relative)] = std::move(target);
        return true;
    }

    void addFile(const path& full, std::uint32_t folder, std::string_view name,
                 const entry_details& details) {
        FoundFile file;
        file.folder = folder;
        file.nameAt = static_cast<std::uint32_t>(names_.size());
        file.nameSize = static_cast<std::uint32_t>(name.size());
        file.executable = isExecutable(details.status.permissions);
        file.size = details.size;
        names_.append(name);
        const auto index = static_cast<std::uint32_t>(files_.size());
        files_.push_back(file);
        // A listing that could not tell the type had the details taken.
        const bool detailsTaken = details.size != vantor::filesystem::unknown_file_size;
        if (typesOnly_ && !detailsTaken) {
            // No cache to ask, and no size to weigh the file by.
            hashing_.add(PendingFile{index, keyOf(file), full, std::nullopt, true}, 0);
            return;
        }
        if (details.last_write_error) {
            hashing_.add(PendingFile{index, keyOf(file), full, std::nullopt}, file.size);
            return;
        }
        asked_.push_back({index, details.last_write.time_since_epoch().count()});
        if (asked_.size() == kAskTogether) {
            askCache();
        }
    }

    // Appends the cache key of the file's full path: its folder's key and
    // its name.
    void appendKeyOf(const FoundFile& file, std::string& key) const {
        const std::string& folderKey = folders_[file.folder].key;
        key.append(folderKey);
        if (!folderKey.empty()) {
            key += '/';
        }
        key.append(nameOf(file));
    }

    std::string keyOf(const FoundFile& file) const {
        std::string key;
        appendKeyOf(file, key);
        return key;
    }

    // Looks up the files waiting for the cache, all together; the files
    // whose digests are not current go to the hashing workers. The keys are
    // written one after the other into one reused text.
    void askCache() {
        keyText_.clear();
        keyEnds_.clear();
        for (const Asked& asked : asked_) {
            appendKeyOf(files_[asked.found], keyText_);
            keyEnds_.push_back(keyText_.size());
        }
        lookups_.clear();
        for (std::size_t i = 0; i < asked_.size(); ++i) {
            const std::size_t start = i == 0 ? 0 : keyEnds_[i - 1];
            lookups_.push_back({std::string_view(keyText_).substr(start, keyEnds_[i] - start),
                                asked_[i].lastWriteTime, std::nullopt});
        }
        cache_.currentViews(lookups_);
        for (std::size_t i = 0; i < asked_.size(); ++i) {
            FoundFile& file = files_[asked_[i].found];
            if (lookups_[i].sha1) {
                file.sha1 = *lookups_[i].sha1;
                continue;
            }
            hashing_.add(PendingFile{asked_[i].found, std::string(lookups_[i].key),
                                     folders_[file.folder].full.child(nameOf(file)),
                                     asked_[i].lastWriteTime},
                         file.size);
        }
        asked_.clear();
    }

    std::string_view nameOf(const FoundFile& file) const {
        return std::string_view(names_).substr(file.nameAt, file.nameSize);
    }

    // Each relative path is met once. Sorted first, the files go into the
    // tree at its end, without a search down the tree for every one. The sort
    // runs on small records holding what decides most comparisons (the depth
    // and the first bytes of the name); the tree's order is the depth, then
    // the name, then the folders from the innermost out.
    void enterInTreeOrder() {
        struct Order {
            std::uint32_t depth;
            std::uint32_t index;
            std::uint64_t namePrefix;
        };
        std::vector<Order> order;
        order.reserve(files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const FoundFile& file = files_[i];
            if (file.failed) {
                continue;
            }
            order.push_back(
                {static_cast<std::uint32_t>(folders_[file.folder].relative.components().size()),
                 static_cast<std::uint32_t>(i), namePrefixOf(nameOf(file))});
        }
        std::sort(order.begin(), order.end(), [this](const Order& a, const Order& b) {
            if (a.depth != b.depth) {
                return a.depth < b.depth;
            }
            if (a.namePrefix != b.namePrefix) {
                return a.namePrefix < b.namePrefix;
            }
            const FoundFile& left = files_[a.index];
            const FoundFile& right = files_[b.index];
            if (const int byName = nameOf(left).compare(nameOf(right)); byName != 0) {
                return byName < 0;
            }
            return TreePathLess()(folders_[left.folder].relative, folders_[right.folder].relative);
        });
        // The files are met in tree order, that is at random in memory: each
        // file's record, and then its name and digest, are asked for a few
        // files ahead so that the reads overlap.
        constexpr std::size_t kRecordsAhead = 16;
        constexpr std::size_t kTextsAhead = 8;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k + kRecordsAhead < order.size()) {
                __builtin_prefetch(&files_[order[k + kRecordsAhead].index]);
            }
            if (k + kTextsAhead < order.size()) {
                const FoundFile& ahead = files_[order[k + kTextsAhead].index];
                __builtin_prefetch(names_.data() + ahead.nameAt);
                __builtin_prefetch(ahead.sha1.data());
            }
            const FoundFile& file = files_[order[k].index];
            tree_.files.emplace_hint(
                tree_.files.end(), folders_[file.folder].relative.child(nameOf(file)),
                file_entry{std::string(file.sha1), file.executable, file.size});
        }
    }

    vantor::filesystem::base_filesystem& fs_;
    Sha1Cacher& cache_;
    Hashing& hashing_;
    release& tree_;
    std::error_code& ec_;
    const bool typesOnly_;
    std::vector<Folder> folders_;
    std::vector<FoundFile> files_;
    // The files' names, one after the other.
    std::string names_;
    // Files waiting for the cache, by index of found file.
    struct Asked {
        std::uint32_t found;
        std::int64_t lastWriteTime;
    };
    static constexpr std::size_t kAskTogether = 32;
    std::vector<Asked> asked_;
    std::string keyText_;
    std::vector<std::size_t> keyEnds_;
    std::vector<Sha1Cacher::Lookup> lookups_;
};

// Walks the folder; false when the walk stopped early. Pre-order: a
// directory's entry comes before its contents, so the folder of an entry at
// depth d is the last directory met at depth d - 1.
bool walkFolder(vantor::filesystem::base_filesystem& fs, const path& folder, EntryVisitor& visitor,
                std::error_code& ec, vantor::filesystem::entry_query query) {
    std::vector<std::uint32_t> folderAtDepth = {0};
    for (vantor::filesystem::recursive_directory_iterator it(fs, folder, ec, query); !it.is_over();
         ++it) {
        if (ec) {
            std::cerr << "Error while iterating:" << ec.message() << "\n" << std::flush;
            return false;
        }
        if (it->status_error()) {
            ec = it->status_error();
            std::cerr << "symlink_status failed with path " << it->path()
                      << " error: " << ec.message() << "\n"
                      << std::flush;
            return false;
        }
        const std::size_t depth = it.depth();
        const std::string& name = it->path().components().back();
        std::uint32_t entered = 0;
        if (!visitor.visit(it->path(), folderAtDepth[depth], name, it->taken(), entered)) {
            return false;
        }
        if (it->taken().status.type == file_type::directory) {
            folderAtDepth.resize(depth + 2);
            folderAtDepth[depth + 1] = entered;
        }
    }
    return true;
}

}  // namespace

std::error_code unsupported_entry_error() {
    // The scan's own reason, so that a caller that reports the error code
    // says what stopped it rather than "Success".
    class UnsupportedEntryCategory final : public std::error_category {
    public:
        const char* name() const noexcept override { return "vashel scan"; }
        std::string message(int) const override {
            return "the folder holds an entry that is neither a file, a folder nor a link (a "
                   "FIFO, socket or device), which a component cannot hold";
        }
    };
    static const UnsupportedEntryCategory category;
    return std::error_code(1, category);
}

release scan_local_files(vantor::filesystem::base_filesystem& fs, const path& folder,
                         const path& cacheFile, std::error_code& ec, FolderMembership membership) {
    Sha1Cacher cache(fs, cacheFile);
    // Without a cache no file's time is compared with anything: the walk
    // takes only the entries' types, and the workers take each file's details
    // beside its hashing, instead of the walk taking them one after another.
    const bool typesOnly = cache.empty();
    release tree;
    Hashing hashing(fs, cache, !typesOnly);
    ec.clear();
    EntryVisitor visitor(fs, cache, hashing, tree, ec, typesOnly);
    using vantor::filesystem::entry_query;
    const bool walked =
        visitor.visitFolder(folder, membership) &&
        walkFolder(fs, folder, visitor, ec, typesOnly ? entry_query::type : entry_query::details);
    visitor.finishWalk();
    // The digests must outlive the tree's filling, which copies them.
    Hashed hashed = hashing.collect();
    if (!hashed.failures.empty()) {
        // The first file the walk met of those that failed, as a walk that
        // stopped there would report it.
        const Failure& first =
            *std::min_element(hashed.failures.begin(), hashed.failures.end(),
                              [](const Failure& a, const Failure& b) { return a.found < b.found; });
        if (!ec) {
            ec = first.error;
        }
    }
    if (!walked || ec || !hashed.failures.empty()) {
        tree.valid = false;
        if (ec) {
            std::cerr << "Failed to iterate over the " << folder << " directory: " << ec.message()
                      << "\n"
                      << std::flush;
        }
    }
    if (hashed.digests.empty()) {
        visitor.enterFiles(hashed);
        return tree;
    }
    // The new digests are written while the tree is filled: both only read
    // what the scan found, and the cache's lock keeps the table whole.
    std::future<void> saved = std::async(std::launch::async, [&cache] { cache.save(); });
    visitor.enterFiles(hashed);
    saved.get();
    return tree;
}

}  // namespace vashel
