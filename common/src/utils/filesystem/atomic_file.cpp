#include "common/src/utils/filesystem/atomic_file.h"

#include <utility>

namespace vantor::filesystem {
namespace {

path temporaryBeside(const path& target, const atomic_write_options& options) {
    if (target.components().empty()) {
        return path();
    }
    if (!options.temporary_name.empty()) {
        return target.parent_path() / std::string(options.temporary_name);
    }
    if (options.temporary_suffix.empty()) {
        return path();
    }
    return target.parent_path() / (target.filename() + std::string(options.temporary_suffix));
}

}  // namespace

atomic_file::atomic_file(base_filesystem& fs, path target, const atomic_write_options& options)
    : fs_(fs),
      target_(std::move(target)),
      temporary_(temporaryBeside(target_, options)),
      textMode_(options.text_mode) {}

atomic_file::~atomic_file() {
    discard();
}

bool atomic_file::open(std::error_code& ec) {
    if (temporary_.empty() || handle_ != nullptr) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    handle_ = fs_.open_file(temporary_, textMode_ ? "w" : "wb", ec);
    created_ = handle_ != nullptr;
    return created_;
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
    std::error_code closeError;
    const bool closed = fs_.close_file(handle_, closeError);
    if (done && !closed) {
        ec = closeError;
        done = false;
    }
    if (done && fs_.rename(temporary_, target_, ec)) {
        created_ = false;
        return true;
    }
    discard();
    return false;
}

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
    return file.open(ec) && file.write(contents, ec) && file.commit(ec);
}

}  // namespace vantor::filesystem
