#include "common/src/vashel/LocalScan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "common/src/vashel/Sha1Cacher.h"
#include "common/src/vashel/TaskGroup.h"

namespace vashel {

using vantor::filesystem::entry_details;
using vantor::filesystem::file_type;
using vantor::filesystem::path;

namespace {

using HashResult = std::pair<path, file_entry>;
using HashingGroup = threadpool::TaskGroup<HashResult>;

bool isExecutable(std::uint32_t permissions) {
    return permissions != vantor::filesystem::permissions_unknown && (permissions & 0111) != 0;
}

// Records one entry of the walk; false when the walk must stop. Files whose
// cached digest is current are recorded at once; only the others become
// hashing tasks, on a pool started for the first of them, so that a scan the
// cache answers entirely starts no threads. Lives on the scanning thread.
class EntryVisitor {
public:
    EntryVisitor(vantor::filesystem::base_filesystem& fs, Sha1Cacher& cache,
                 std::optional<HashingGroup>& hashing, release& tree,
                 std::vector<HashResult>& cached, std::error_code& ec)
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
    bool visit(const path& full, const path& relative, const entry_details& details) {
        switch (details.status.type) {
            case file_type::directory:
                tree_.directories.insert(relative);
                return true;
            case file_type::regular: {
                if (details.size_error) {
                    ec_ = details.size_error;
                    std::cerr << "file_size failed with path " << full
                              << " error: " << ec_.message() << "\n"
                              << std::flush;
                    return false;
                }
                addFile(full, relative, details, isExecutable(details.status.permissions));
                return true;
            }
            case file_type::symlink: {
                path target = fs_.read_symlink(full, ec_);
                if (ec_) {
                    return false;
                }
                tree_.links[relative] = std::move(target);
                return true;
            }
            default:
                std::cerr << full << " is something we can't handle yet\n" << std::flush;
                return false;
        }
    }

private:
    void addFile(const path& full, const path& relative, const entry_details& details,
                 bool executable) {
        const std::uint64_t size = details.size;
        std::optional<std::int64_t> time;
        if (!details.last_write_error) {
            time = details.last_write.time_since_epoch().count();
            if (std::optional<std::string> sha1 = cache_.current(full, *time)) {
                cached_.emplace_back(relative, file_entry{std::move(*sha1), executable, size});
                return;
            }
        }
        if (!hashing_) {
            hashing_.emplace("sha1_worker", kSha1Workers);
        }
        Sha1Cacher& cache = cache_;
        hashing_->add(
            [&cache, full, relative, size, executable, time] {
                std::string sha1 = cache.get(full, time);
                if (sha1.empty()) {
                    std::cerr << "could not read " << full << " to hash it\n" << std::flush;
                }
                return HashResult{relative, file_entry{std::move(sha1), executable, size}};
            },
            // Smallest files first; sizes beyond the priority's range keep their place last.
            static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)));
    }

    vantor::filesystem::base_filesystem& fs_;
    Sha1Cacher& cache_;
    std::optional<HashingGroup>& hashing_;
    release& tree_;
    std::vector<HashResult>& cached_;
    std::error_code& ec_;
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
        const path relative = relativeTo(it->path(), n);
        if (it->status_error()) {
            ec = it->status_error();
            std::cerr << "symlink_status failed with path " << it->path()
                      << " error: " << ec.message() << "\n"
                      << std::flush;
            return false;
        }
        // The entry's path is the folder joined with the relative path already.
        if (!visitor.visit(it->path(), relative, it->taken())) {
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
    std::vector<HashResult> cached;
    std::vector<HashResult> hashed;
    {
        std::optional<HashingGroup> hashing;
        ec.clear();
        EntryVisitor visitor(fs, cache, hashing, tree, cached, ec);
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
        if (hashing) {
            hashed = hashing->collect();
        }
    }
    // Each relative path is met once, so the two lists never share a key.
    for (auto* results : {&cached, &hashed}) {
        for (auto& [relative, entry] : *results) {
            tree.files[relative] = std::move(entry);
        }
    }
    return tree;
}

}  // namespace vashel
