#pragma once
// A fresh folder under the temporary directory for one test, removed with
// everything in it at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/unique_path.h"

namespace vantor::filesystem::testing {

class TempFolder {
public:
    explicit TempFolder(base_filesystem& fs) : fs_(fs) {
        std::error_code ec;
        root_ = create_unique_directory(fs_, fs_.temp_directory_path(ec),
                                        "vantor-fs-test-%%%%%%%%%%%%", ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_FALSE(root_.empty());
    }
    ~TempFolder() {
        std::error_code ec;
        fs_.remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const path& root() const { return root_; }
    path operator/(const std::string& relative) const { return root_ / relative; }

    path write(const std::string& relative, const std::string& content) const {
        path file = root_ / relative;
        std::error_code ec;
        EXPECT_TRUE(fs_.create_directories(file.parent_path(), ec)) << ec.message();
        ec = save_file(fs_, file, content);
        EXPECT_FALSE(ec) << file << ": " << ec.message();
        return file;
    }

    path mkdir(const std::string& relative) const {
        path dir = root_ / relative;
        std::error_code ec;
        EXPECT_TRUE(fs_.create_directories(dir, ec)) << dir << ": " << ec.message();
        return dir;
    }

    std::string read(const path& file) const {
        std::string content;
        std::error_code ec = load_file(fs_, file, content);
        EXPECT_FALSE(ec) << file << ": " << ec.message();
        return content;
    }

    // The names in the folder (the test folder itself when relative is
    // empty), sorted: shows every file left behind, whatever its name.
    std::vector<std::string> names(const std::string& relative = "") const {
        std::vector<std::string> found;
        std::error_code ec;
        std::unique_ptr<base_directory> listing =
            fs_.directory_iterator(relative.empty() ? root_ : root_ / relative, ec);
        EXPECT_TRUE(listing) << ec.message();
        std::string name;
        while (listing && listing->next(ec, name)) {
            found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    bool has(const path& p) const {
        std::error_code ec;
        return exists(fs_.symlink_status(p, ec));
    }

private:
    base_filesystem& fs_;
    path root_;
};

// A test with a filesystem, a fresh folder and an error code that holds a
// stale error, so that a test sees whether an operation cleared it.
template <base_filesystem& (*filesystem)()>
class FilesystemFixture : public ::testing::Test {
protected:
    static std::error_code staleError() { return std::make_error_code(std::errc::bad_message); }

    base_filesystem& fs = filesystem();
    TempFolder temp{fs};
    std::error_code ec = staleError();
};

}  // namespace vantor::filesystem::testing
