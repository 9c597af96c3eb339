#pragma once
// A fresh folder for one swap test holding the old program "launcher" and the
// downloaded new one "launcher.tmp". One test thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/src/utils/filesystem/path.h"

namespace patchwell {

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SwapFolderTest : public ::testing::Test {
protected:
    explicit SwapFolderTest(const std::string& newProgram = "new")
        : folder_(std::filesystem::temp_directory_path() /
                  ("swap-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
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
};

}  // namespace patchwell
