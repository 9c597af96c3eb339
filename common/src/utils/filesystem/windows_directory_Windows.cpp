#include "common/src/utils/filesystem/windows_directory_Windows.h"

#include <utf8.h>
#include <windows.h>

#include <iterator>
#include <string>

namespace vantor::filesystem {
namespace {

std::string toUtf8(const wchar_t* wide) {
    std::wstring_view text(wide);
    std::string out;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

// One listing; owns the search handle. One thread at a time.
class windows_directory final : public base_directory {
public:
    explicit windows_directory(HANDLE search, std::wstring firstName)
        : search_(search), firstPending_(true), firstName_(std::move(firstName)) {}
    ~windows_directory() override {
        if (search_ != INVALID_HANDLE_VALUE) {
            ::FindClose(search_);
        }
    }
    windows_directory(const windows_directory&) = delete;
    windows_directory& operator=(const windows_directory&) = delete;

    bool next(std::error_code& ec, std::string& name) override {
        for (;;) {
            if (search_ == INVALID_HANDLE_VALUE) {
                ec = std::error_code(ERROR_INVALID_PARAMETER, std::system_category());
                name.clear();
                finished_ = true;
                return false;
            }
            std::string found;
            if (firstPending_) {
                firstPending_ = false;
                found = toUtf8(firstName_.c_str());
            } else {
                WIN32_FIND_DATAW data;
                if (!::FindNextFileW(search_, &data)) {
                    DWORD error = ::GetLastError();
                    if (error == ERROR_NO_MORE_FILES) {
                        ec.clear();
                    } else {
                        ec = std::error_code(static_cast<int>(error), std::system_category());
                    }
                    name.clear();
                    finished_ = true;
                    return false;
                }
                found = toUtf8(data.cFileName);
            }
            if (found == "." || found == "..") {
                continue;
            }
            name = std::move(found);
            ec.clear();
            return true;
        }
    }

    bool at_end() const override { return finished_; }

private:
    HANDLE search_;
    bool finished_ = false;
    bool firstPending_;
    // Converted when handed out, so that a bad name raises out of next().
    std::wstring firstName_;
};

}  // namespace

std::unique_ptr<base_directory> open_windows_directory(const path& p, std::error_code& ec) {
    std::wstring pattern = p.native_wstring() + L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return nullptr;
    }
    ec.clear();
    return std::make_unique<windows_directory>(search, std::wstring(data.cFileName));
}

}  // namespace vantor::filesystem
