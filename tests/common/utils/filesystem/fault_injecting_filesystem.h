#pragma once
// A base_filesystem that forwards to a real one and makes chosen operations
// fail, for failures that cannot be produced for real (the tests run as
// root). Any thread may call it: the test thread sets faults and reads the
// counts while the code under test may call the filesystem from its own
// workers (the scan's hashing threads read and close files through it). The
// test owns it and the inner filesystem, and keeps both alive until every
// worker that uses them has been joined.

#include <map>
#include <mutex>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem::testing {

class fault_injecting_filesystem : public base_filesystem {
public:
    using base_filesystem::absolute;

    explicit fault_injecting_filesystem(base_filesystem& inner) : inner_(inner) {}

    // From now on, `operation` fails with `error` when its path's last
    // component is `name` (for stream operations, which have no path: always).
    // `times` failures are injected; -1 means every time.
    void fail(const std::string& operation, std::errc error, const std::string& name = "",
              int times = -1) {
        std::lock_guard lock(mutex_);
        faults_[operation] = fault{std::make_error_code(error), name, times};
    }
    int calls(const std::string& operation) const {
        std::lock_guard lock(mutex_);
        auto found = calls_.find(operation);
        return found == calls_.end() ? 0 : found->second;
    }

    bool exists(const path& p, std::error_code& ec) override {
        return injected("exists", &p, ec) ? false : inner_.exists(p, ec);
    }
    file_status status(const path& p, std::error_code& ec) override {
        return injected("status", &p, ec) ? file_status{file_type::status_error}
                                          : inner_.status(p, ec);
    }
    file_status symlink_status(const path& p, std::error_code& ec) override {
        return injected("symlink_status", &p, ec) ? file_status{file_type::status_error}
                                                  : inner_.symlink_status(p, ec);
    }
    std::uint64_t file_size(const path& p, std::error_code& ec) override {
        return injected("file_size", &p, ec) ? unknown_file_size : inner_.file_size(p, ec);
    }
    path read_symlink(const path& p, std::error_code& ec) override {
        return injected("read_symlink", &p, ec) ? path() : inner_.read_symlink(p, ec);
    }
    std::unique_ptr<base_directory> directory_iterator(const path& p,
                                                       std::error_code& ec) override {
        if (injected("directory_iterator", &p, ec)) {
            return nullptr;
        }
        return inner_.directory_iterator(p, ec);
    }
    path temp_directory_path(std::error_code& ec) override {
        return inner_.temp_directory_path(ec);
    }
    path current_path(std::error_code& ec) override {
        return injected("current_path", nullptr, ec) ? path() : inner_.current_path(ec);
    }
    path absolute(const path& p, std::error_code& ec) override { return inner_.absolute(p, ec); }
    bool create_directory(const path& p, std::error_code& ec) override {
        return !injected("create_directory", &p, ec) && inner_.create_directory(p, ec);
    }
    bool create_directory_exclusive(const path& p, std::error_code& ec) override {
        return !injected("create_directory_exclusive", &p, ec) &&
               inner_.create_directory_exclusive(p, ec);
    }
    file_handle create_new_file(const path& p, std::error_code& ec) override {
        return injected("create_new_file", &p, ec) ? nullptr : inner_.create_new_file(p, ec);
    }
    bool remove_directory(const path& p, std::error_code& ec) override {
        return !injected("remove_directory", &p, ec) && inner_.remove_directory(p, ec);
    }
    bool rename(const path& from, const path& to, std::error_code& ec) override {
        return !injected("rename", &to, ec) && inner_.rename(from, to, ec);
    }
    file_time last_write_time(const path& p, std::error_code& ec) override {
        return injected("last_write_time", &p, ec) ? file_time() : inner_.last_write_time(p, ec);
    }
    file_handle open_file(const path& p, const char* mode, std::error_code& ec) override {
        return injected("open_file", &p, ec) ? nullptr : inner_.open_file(p, mode, ec);
    }
    bool close_file(file_handle& handle, std::error_code& ec) override {
        bool closed = inner_.close_file(handle, ec);
        return !injected("close_file", nullptr, ec) && closed;
    }
    bool read_file(file_handle handle, std::string& out, std::size_t maxBytes,
                   std::error_code& ec) override {
        return !injected("read_file", nullptr, ec) && inner_.read_file(handle, out, maxBytes, ec);
    }
    bool write_file(file_handle handle, const void* data, std::size_t count,
                    std::error_code& ec) override {
        return !injected("write_file", nullptr, ec) && inner_.write_file(handle, data, count, ec);
    }
    bool flush_file(file_handle handle, std::error_code& ec) override {
        return !injected("flush_file", nullptr, ec) && inner_.flush_file(handle, ec);
    }
    bool remove_file(const path& p, std::error_code& ec) override {
        return !injected("remove_file", &p, ec) && inner_.remove_file(p, ec);
    }
    bool set_executable(const path& p, bool executable, std::error_code& ec) override {
        return !injected("set_executable", &p, ec) && inner_.set_executable(p, executable, ec);
    }
    bool create_symlink(const path& target, const path& link, std::error_code& ec) override {
        return !injected("create_symlink", &link, ec) && inner_.create_symlink(target, link, ec);
    }

private:
    struct fault {
        std::error_code error;
        std::string name;
        int times = -1;
    };

    // True (with the error set) when this call is to fail.
    bool injected(const std::string& operation, const path* p, std::error_code& ec) {
        std::lock_guard lock(mutex_);
        ++calls_[operation];
        auto found = faults_.find(operation);
        if (found == faults_.end() || found->second.times == 0) {
            return false;
        }
        fault& f = found->second;
        if (!f.name.empty() && (p == nullptr || p->filename() != f.name)) {
            return false;
        }
        if (f.times > 0) {
            --f.times;
        }
        ec = f.error;
        return true;
    }

    base_filesystem& inner_;
    mutable std::mutex mutex_;  // guards faults_ and calls_
    std::map<std::string, fault> faults_;
    std::map<std::string, int> calls_;
};

}  // namespace vantor::filesystem::testing
