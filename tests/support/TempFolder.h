#pragma once
// A fresh folder of its own below the system's temporary folder for one test,
// removed with everything in it at the end. It works on the real disk through
// the standard library; the filesystem layer's own tests, which must run over
// each implementation, use the helper beside them instead.
//
// One test thread owns it; the files in it may be used from any thread.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "common/src/utils/filesystem/path.h"

namespace test_support {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "vantor-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        // Canonical, so that paths compare equal to what the code under test
        // finds when it resolves links in the temporary folder's path.
        root_ = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }
    // The same location as the system's own path type.
    vantor::filesystem::path at(std::string_view relative = {}) const {
        return vantor::filesystem::path::from_native(
            (relative.empty() ? root_ : root_ / relative).string());
    }

    // Writes a file, making its folders, and gives its path.
    vantor::filesystem::path write(std::string_view relative, std::string_view content) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return at(relative);
    }
    // The file's content; empty when it cannot be read.
    std::string read(std::string_view relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
};

}  // namespace test_support
