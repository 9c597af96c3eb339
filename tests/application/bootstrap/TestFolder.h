/*
 * Gives a test its own folder under the system's temporary directory, with helpers to build paths
 * in it and to write and read files by relative name. The constructor creates the folder and the
 * destructor removes it, so paths handed out are good only while the object lives.
 */
#pragma once
// A fresh folder for one test, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/src/utils/filesystem/path.h"

namespace bootstrap_test {

class TestFolder {
public:
    TestFolder() {
        // mkdtemp needs the six X at the end and replaces them in place, so pattern holds the real
        // name afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bootstrap-unit-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~TestFolder() {
        // With an error code remove_all reports failures without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
    vantor::filesystem::path at(const std::string& relative = {}) const {
        // Joining an empty name would add a trailing separator, so the root is used as it is.
        return vantor::filesystem::path::from_native(
            (relative.empty() ? root_ : root_ / relative).string());
    }
    void write(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::string read(const std::string& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path root_;
};

}  // namespace bootstrap_test
