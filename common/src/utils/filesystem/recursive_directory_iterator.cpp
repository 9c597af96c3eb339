#include "common/src/utils/filesystem/recursive_directory_iterator.h"

namespace vantor::filesystem {

recursive_directory_iterator::recursive_directory_iterator(base_filesystem& fs, const path& start,
                                                           std::error_code& ec, entry_query query)
    : fs_(&fs), ec_(&ec), query_(query) {
    ec.clear();
    openDirectory(start);
}

std::size_t recursive_directory_iterator::depth() const {
    return todo_ == nullptr ? 0 : todo_->frames.size() - 1;
}

const directory_entry& recursive_directory_iterator::operator*() const {
    return todo_->frames.back().entry;
}

recursive_directory_iterator& recursive_directory_iterator::operator++() {
    if (todo_ == nullptr) {
        return *this;
    }
    if (descentPending_) {
        descentPending_ = false;
        const path dir = todo_->frames.back().entry.path();
        if (openDirectory(dir)) {
            return *this;
        }
        // Stepping past the unopenable directory keeps it from being
        // returned a second time.
        if (!todo_->skipped) {
            todo_->skipped = *ec_;
        }
    }
    stepOnward();
    return *this;
}

bool recursive_directory_iterator::openDirectory(const path& dir) {
    std::error_code openError;
    std::unique_ptr<base_directory> listing = fs_->directory_iterator(dir, openError);
    if (openError || listing == nullptr) {
        *ec_ = openError ? openError : std::make_error_code(std::errc::io_error);
        return false;
    }
    current_ = dir;
    if (todo_ == nullptr) {
        todo_ = std::make_shared<shared_state>();
    }
    todo_->frames.push_back(frame{std::move(listing), directory_entry(fs_, dir / "NULL")});
    stepOnward();
    return true;
}

recursive_directory_iterator::fetch_result recursive_directory_iterator::fetch() {
    frame& top = todo_->frames.back();
    std::string name;
    std::error_code error;
    if (!top.listing->next(error, name)) {
        if (error) {
            *ec_ = error;
            todo_.reset();
            return fetch_result::failed;
        }
        return fetch_result::none;
    }
    // Listings return plain names, which replace the last name in place.
    if (!top.entry.path_.replace_last_component(name)) {
        top.entry.path_ = top.entry.path().parent_path() / path(name);
    }
    entry_details& taken = top.entry.taken_;
    taken = entry_details();
    if (query_ == entry_query::type) {
        if (const file_type listed = top.listing->listed_type(); listed != file_type::none) {
            taken.status.type = listed;
            top.entry.status_error_.clear();
            descentPending_ = listed == file_type::directory;
            return fetch_result::got;
        }
    }
    if (query_ != entry_query::status) {
        taken = fs_->symlink_details_in(*top.listing, name, top.entry.path(), error);
        if (error) {
            // The caller reports the entry by name and decides whether to go on.
            top.entry.status_error_ = error;
            descentPending_ = false;
            return fetch_result::got;
        }
        top.entry.status_error_.clear();
    } else {
        taken.status = fs_->symlink_status(top.entry.path(), error);
    }
    if (error) {
        *ec_ = error;
        todo_.reset();
        return fetch_result::failed;
    }
    descentPending_ = taken.status.type == file_type::directory;
    return fetch_result::got;
}

void recursive_directory_iterator::stepOnward() {
    fetch_result result = fetch();
    while (result == fetch_result::none && todo_->frames.back().listing->at_end()) {
        todo_->frames.pop_back();
        if (todo_->frames.empty()) {
            finishStep();
            todo_.reset();
            return;
        }
        result = fetch();
    }
    if (result != fetch_result::failed) {
        finishStep();
    }
}

void recursive_directory_iterator::finishStep() {
    if (todo_->skipped) {
        *ec_ = todo_->skipped;
    } else {
        ec_->clear();
    }
}

}  // namespace vantor::filesystem
