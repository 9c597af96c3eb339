#pragma once
// A fresh folder for one swap test holding the old program "launcher" and the
// downloaded new one "launcher.tmp": a new owner-only folder under a random
// name, so nobody else can have made it first. One test thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/filesystem/unique_path.h"

namespace patchwell {

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SwapFolderTest : public ::testing::Test {
protected:
    explicit SwapFolderTest(const std::string& newProgram = "new") : folder_(freshFolder()) {
        std::ofstream(folder_ / "launcher", std::ios::binary) << "old";
        std::ofstream(folder_ / "launcher.tmp", std::ios::binary) << newProgram;
    }
    ~SwapFolderTest() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    vantor::filesystem::path at(const std::string& name) const {
        return vantor::filesystem::path::from_native((folder_ / name).string());
    }

    std::filesystem::path folder_;

private:
    static std::filesystem::path freshFolder() {
        auto& fs = vantor::filesystem::default_filesystem();
        std::error_code ec;
        const vantor::filesystem::path folder = vantor::filesystem::create_unique_directory(
            fs, fs.temp_directory_path(ec), "swap-%%%%%%%%%%%%", ec);
        if (folder.empty()) {
            throw std::runtime_error("no folder for the swap test: " + ec.message());
        }
        return std::filesystem::path(folder.native());
    }
};

}  // namespace patchwell
