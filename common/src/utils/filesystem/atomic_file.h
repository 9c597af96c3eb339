#pragma once
// atomic_file: a file that replaces its target only when complete. The bytes
// go to a temporary file created new beside the target, under a name no other
// writer shares (atomic_write_options); commit() flushes them to the
// disk and renames the file over the target (durably: the folder is synced
// on Linux, the move is write-through on Windows). Without a successful
// commit the temporary file is removed and the target stays as it was.
//
// For a whole text in hand, base_filesystem::write_file_atomic is shorter;
// this class is for content written piece by piece (a copy, an unpacking).
//
// One thread uses an atomic_file; it owns its stream until commit() or
// discard(). The filesystem must outlive it.

#include <string>
#include <string_view>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

class atomic_file {
public:
    atomic_file(base_filesystem& fs, path target, const atomic_write_options& options = {});
    // Discards what was not committed.
    ~atomic_file();
    atomic_file(const atomic_file&) = delete;
    atomic_file& operator=(const atomic_file&) = delete;

    // Creates the temporary file under a fresh name (never an existing
    // entry). The target's folder must exist. False with the error on failure.
    bool open(std::error_code& ec);
    bool is_open() const { return handle_ != nullptr; }
    // The open temporary stream, for code that writes through a handle.
    file_handle handle() const { return handle_; }
    bool write(const void* data, std::size_t count, std::error_code& ec);
    bool write(std::string_view text, std::error_code& ec) {
        return write(text.data(), text.size(), ec);
    }
    // Flushes, closes and renames over the target. On failure the temporary
    // file is removed and ec holds the first failure.
    bool commit(std::error_code& ec);
    // Closes and removes the temporary file; the target is untouched.
    void discard();

    const path& target() const { return target_; }
    // The temporary file's path once open() succeeded, else empty.
    const path& temporary() const { return temporary_; }

private:
    base_filesystem& fs_;
    path target_;
    // Copies of the option texts, which need not outlive the constructor.
    std::string temporaryName_;
    std::string temporarySuffix_;
    bool textMode_;
    path temporary_;
    file_handle handle_ = nullptr;
    bool created_ = false;
};

}  // namespace vantor::filesystem
