/*
 * Writes a file through a temporary sibling that takes the target's place by a rename. The order
 * is open, any number of writes, then commit; handle_ tells whether the stream is open, and
 * created_ whether a temporary file is still ours to remove. Every failure in commit, and the
 * destructor, ends in discard, which relies on these two fields to know what is left to clean up.
 */
#include "common/src/utils/filesystem/atomic_file.h"

#include <string>
#include <utility>

#include "common/src/utils/filesystem/secure_random.h"

namespace vantor::filesystem {
namespace {

constexpr std::size_t kUniqueDigits = 12;
// Twelve secure random digits collide only with a name someone planted; a few
// more tries are plenty.
constexpr int kCreateAttempts = 16;

// "<name>.<digits><suffix>" beside the target; empty when there is no name.
path uniqueTemporaryBeside(const path& target, const std::string& temporaryName,
                           const std::string& suffix, std::error_code& ec) {
    if (target.components().empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return path();
    }
    const bool named = !temporaryName.empty();
    // With neither a name nor a suffix the result would be the target's name plus bare digits, so
    // this combination is refused.
    if (!named && suffix.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return path();
    }
    unsigned char random[kUniqueDigits];
    if (!secure_random_bytes(random, sizeof random, ec)) {
        return path();
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string name = named ? temporaryName : target.filename();
    name += '.';
    for (const unsigned char byte : random) {
        // One random byte gives one digit from its low four bits: 0xA7 adds '7'. As 256 is a
        // multiple of 16, the sixteen digits stay equally likely.
        name += kHexDigits[byte & 0xF];
    }
    if (!named) {
        name += suffix;
    }
    return target.parent_path() / name;
}

}  // namespace

atomic_file::atomic_file(base_filesystem& fs, path target, const atomic_write_options& options)
    : fs_(fs),
      target_(std::move(target)),
      temporaryName_(options.temporary_name),
      temporarySuffix_(options.temporary_suffix),
      textMode_(options.text_mode) {}

atomic_file::~atomic_file() {
    discard();
}

bool atomic_file::open(std::error_code& ec) {
    // Refused while a temporary file is pending; after a successful commit or a discard the object
    // can be opened again.
    if (handle_ != nullptr || created_) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        path candidate = uniqueTemporaryBeside(target_, temporaryName_, temporarySuffix_, ec);
        if (candidate.empty()) {
            return false;
        }
        handle_ = fs_.open_file(candidate, textMode_ ? "wx" : "wbx", ec);
        if (handle_ != nullptr) {
            temporary_ = std::move(candidate);
            created_ = true;
            return true;
        }
        // Only a name collision is worth another random name; other errors would repeat. After the
        // last attempt ec still holds file_exists.
        if (ec != std::errc::file_exists) {
            return false;
        }
    }
    return false;
}

bool atomic_file::write(const void* data, std::size_t count, std::error_code& ec) {
    if (handle_ == nullptr) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    return fs_.write_file(handle_, data, count, ec);
}

bool atomic_file::commit(std::error_code& ec) {
    if (handle_ == nullptr) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        discard();
        return false;
    }
    bool done = fs_.flush_file(handle_, ec);
    // The stream is closed even when the flush failed, and a separate error keeps that first
    // failure in ec.
    std::error_code closeError;
    const bool closed = fs_.close_file(handle_, closeError);
    if (done && !closed) {
        ec = closeError;
        done = false;
    }
    if (done && fs_.rename(temporary_, target_, ec)) {
        // The temporary name is gone after the rename, so the destructor must not try to remove
        // it.
        created_ = false;
        return true;
    }
    discard();
    return false;
}

// Errors go to scratch so that a caller's ec keeps the failure that led here. The stream is closed
// before the removal because Windows generally refuses to delete an open file. A second call does
// nothing.
void atomic_file::discard() {
    std::error_code scratch;
    if (handle_ != nullptr) {
        fs_.close_file(handle_, scratch);
    }
    if (created_) {
        fs_.remove(temporary_, scratch);
        created_ = false;
    }
}

bool base_filesystem::write_file_atomic(const path& target, std::string_view contents,
                                        std::error_code& ec, const atomic_write_options& options) {
    atomic_file file(*this, target, options);
    // The chain stops at the first failure, and the destructor of file then removes the temporary
    // file without touching ec.
    return file.open(ec) && file.write(contents, ec) && file.commit(ec);
}

}  // namespace vantor::filesystem
