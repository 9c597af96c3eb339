#pragma once
// Depth-first, pre-order walk of a directory tree over base_directory
// listings: a directory's entry comes before its contents. Links to
// directories are returned but never entered.
//
// Copies share one stack of open listings, so advancing one copy advances
// all; an iterator and its copies belong to one thread at a time. The
// filesystem and the error code passed in must outlive the iteration.
//
//   std::error_code ec;
//   for (recursive_directory_iterator it(fs, root, ec); !it.is_over(); ++it) { ... it->path() }
//
// A failure to read a listing or to take an entry's status ends the walk with
// that error. Asked for entry_query::details, the iterator takes each entry's
// status with symlink_details_in(), so that a caller needing size and time too
// reads them from the entry instead of asking again; an entry whose status
// fails is then returned with that error (status_error()) instead of ending
// the walk, so that the caller can name it. A subdirectory that cannot be opened is
// skipped: the walk goes on and the error code keeps that first error to the end.

#include <deque>
#include <memory>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// What the iterator asks about each entry it returns. Under `type` an entry's
// type comes from the listing when the listing knows it (the status then holds
// only the type, and nothing else is asked); other entries are asked as under
// `details`.
enum class entry_query { status, details, type };

class directory_entry {
public:
    directory_entry() = default;
    directory_entry(base_filesystem* fs, vantor::filesystem::path p)
        : fs_(fs), path_(std::move(p)) {}

    const vantor::filesystem::path& path() const { return path_; }
    base_filesystem* filesystem() const { return fs_; }
    file_status status(std::error_code& ec) const { return fs_->status(path_, ec); }
    file_status symlink_status(std::error_code& ec) const { return fs_->symlink_status(path_, ec); }
    // What the iterator learnt when it reached the entry: always the status
    // (without following a link); size and time only under entry_query::details.
    const entry_details& taken() const { return taken_; }
    // Under entry_query::details or type: the error of taking the entry's status,
    // which then is status_error; the walk can go on past it.
    const std::error_code& status_error() const { return status_error_; }

private:
    friend class recursive_directory_iterator;

    base_filesystem* fs_ = nullptr;
    vantor::filesystem::path path_;
    entry_details taken_;
    std::error_code status_error_;
};

class recursive_directory_iterator {
public:
    // The iterator that is over (the end of a range).
    recursive_directory_iterator() = default;
    recursive_directory_iterator(base_filesystem& fs, const path& start, std::error_code& ec,
                                 entry_query query = entry_query::status);

    bool is_over() const { return todo_ == nullptr; }
    // 0 for the entries of the start directory.
    std::size_t depth() const;

    // The current entry; only while the iteration is not over.
    const directory_entry& operator*() const;
    const directory_entry* operator->() const { return &**this; }
    recursive_directory_iterator& operator++();

    friend bool operator==(const recursive_directory_iterator& a,
                           const recursive_directory_iterator& b) {
        return a.todo_ == b.todo_;
    }

private:
    struct frame {
        std::unique_ptr<base_directory> listing;
        directory_entry entry;
    };
    struct shared_state {
        std::deque<frame> frames;
        std::error_code skipped;
    };
    enum class fetch_result { got, none, failed };

    bool openDirectory(const path& dir);
    fetch_result fetch();
    void stepOnward();
    void finishStep();

    base_filesystem* fs_ = nullptr;
    std::error_code* ec_ = nullptr;
    entry_query query_ = entry_query::status;
    std::shared_ptr<shared_state> todo_;
    path current_;
    bool descentPending_ = false;
};

// So that an iterator can stand in a range-based for loop.
inline recursive_directory_iterator begin(recursive_directory_iterator it) {
    return it;
}
inline recursive_directory_iterator end(const recursive_directory_iterator&) {
    return recursive_directory_iterator();
}

}  // namespace vantor::filesystem
