/*
 * Gives a test its own directory for as long as the object lives, with helpers that take paths
 * relative to it. write() creates missing parent folders and replaces an existing file; read()
 * returns an empty string for a file it cannot open.
 */
#pragma once
// A fresh folder under the system's temporary directory for one test, removed
// with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/src/utils/filesystem/path.h"

namespace vashel_test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vashel-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the final name is known only after the call.
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~TempFolder() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }
    // The same location as the system's path type.
    vantor::filesystem::path at(std::string_view relative = {}) const {
        // Joining an empty name would leave a trailing slash, so the root is used as it is.
        return vantor::filesystem::path::from_native(
            (relative.empty() ? root_ : root_ / relative).string());
    }

    void write(std::string_view relative, std::string_view content) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    std::string read(std::string_view relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
};

}  // namespace vashel_test
