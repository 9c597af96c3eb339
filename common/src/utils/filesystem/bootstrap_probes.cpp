/*
 * Answers two questions by trying the given filesystem: a folder counts as writable when a
 * one-byte file can be created, written and closed in it, and a space query goes to the nearest
 * suitable folder towards the root.
 */
#include "common/src/utils/filesystem/bootstrap_probes.h"

namespace vantor::filesystem {

bool probe_directory_writable(base_filesystem& fs, const path& dir, std::error_code& ec) {
    const path probe = dir / ".is_writable_check";
    file_handle file = fs.open_file(probe, "w", ec);
    if (file == nullptr) {
        return false;
    }
    // Cleanup reports into scratch, so it cannot overwrite the error that made the probe fail.
    std::error_code scratch;
    if (!fs.write_file(file, "_", 1, ec)) {
        fs.close_file(file, scratch);
        fs.remove_file(probe, scratch);
        return false;
    }
    if (!fs.close_file(file, ec)) {
        fs.remove_file(probe, scratch);
        return false;
    }
    fs.remove_file(probe, scratch);
    ec.clear();
    return true;
}

bool volume_query_path(base_filesystem& fs, const path& p, path& out, std::error_code& ec) {
    path current = p;
    for (;;) {
        file_status st = fs.status(current, ec);
        if (ec) {
            return false;
        }
        bool keepWalking = st.type == file_type::not_found || st.type == file_type::regular;
        // The empty check ends the walk, because the parent of an empty path is empty again.
        if (!keepWalking || current.empty()) {
            break;
        }
        current = current.parent_path();
    }
    out = current;
    return true;
}

}  // namespace vantor::filesystem
