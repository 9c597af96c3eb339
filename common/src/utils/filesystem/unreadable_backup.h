#pragma once
// Keeps a file that could not be read before the first save replaces it, so
// that a user's file the launcher does not understand is never lost.
//
// One naming rule for every such file: "<file name>.unreadable-<n>" beside
// it, n the first number from 1 up whose name is free (a file that turns
// unreadable again later gets a new copy and keeps the older ones).

#include <string>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// The backup name for `file` with the given number.
path unreadable_backup_path(const path& file, int number);

// Copies `file` to the first free backup name and returns that name; the
// empty path with the error on failure (a missing file is an error: there
// is nothing to keep). Any thread may call it; two callers racing for one
// file may pick the same name.
path backup_unreadable_file(base_filesystem& fs, const path& file, std::error_code& ec);

// For a store that loads its file once and saves it many times: after a load
// found the file but could not read it, the first save keeps the backup.
// Its owner's thread uses it (the store serialises its loads and saves).
class unreadable_file_keeper {
public:
    // The load found `file` but could not read it.
    void mark_unreadable(const path& file) {
        file_ = file;
        pending_ = true;
    }
    bool is_pending() const { return pending_; }

    // Call before every write of the file: makes the backup once when one is
    // pending. False (with the error) when it could not be made: the caller
    // must then leave the file as it is. A file gone by now needs no backup.
    bool before_overwrite(base_filesystem& fs, std::error_code& ec);

    // The backup made, empty before.
    const path& backup() const { return backup_; }

private:
    path file_;
    path backup_;
    bool pending_ = false;
};

}  // namespace vantor::filesystem
