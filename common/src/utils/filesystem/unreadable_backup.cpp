#include "common/src/utils/filesystem/unreadable_backup.h"

namespace vantor::filesystem {
namespace {

// Past this many kept copies something keeps breaking the file; the caller
// then stops overwriting it rather than piling up more.
constexpr int max_backups = 100;

}  // namespace

path unreadable_backup_path(const path& file, int number) {
    return file.parent_path() / (file.filename() + ".unreadable-" + std::to_string(number));
}

path backup_unreadable_file(base_filesystem& fs, const path& file, std::error_code& ec) {
    if (file.components().empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return path();
    }
    for (int number = 1; number <= max_backups; ++number) {
        const path candidate = unreadable_backup_path(file, number);
        file_status st = fs.symlink_status(candidate, ec);
        if (ec) {
            return path();
        }
        if (!is_missing(st.type)) {
            continue;
        }
        if (!fs.copy_file(file, candidate, false, ec)) {
            return path();
        }
        return candidate;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return path();
}

bool unreadable_file_keeper::before_overwrite(base_filesystem& fs, std::error_code& ec) {
    ec.clear();
    if (!pending_) {
        return true;
    }
    file_status st = fs.symlink_status(file_, ec);
    if (ec) {
        return false;
    }
    if (!is_missing(st.type)) {
        backup_ = backup_unreadable_file(fs, file_, ec);
        if (backup_.empty()) {
            return false;
        }
    }
    pending_ = false;
    return true;
}

}  // namespace vantor::filesystem
