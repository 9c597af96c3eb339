// On Linux the arguments reach the program as a vector, never re-split.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/src/utils/launchplatform/ProcessStart.h"

namespace bootstrap {
namespace {

namespace fs = std::filesystem;
using vantor::filesystem::path;

std::string readWhenComplete(const fs::path& file, const std::string& end) {
    // The child writes its report and then the end marker; wait for the
    // marker, bounded, since the start does not wait for the child.
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find(end) != std::string::npos) {
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(ProcessStartPosix, ArgumentsArriveUnchangedInTheWorkingFolder) {
    const fs::path folder = fs::temp_directory_path() / ("start-" + std::to_string(getpid()));
    fs::create_directories(folder / "with blank");
    const fs::path report = folder / "report.txt";
    std::ofstream(folder / "run.sh")
        << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > '"
        << report.string() << "'\n";
    fs::permissions(folder / "run.sh", fs::perms::owner_all);
    ASSERT_TRUE(startProcess(path::from_native((folder / "run.sh").string()),
                             {"a b", "", "say \"hi\"", "back\\slash", "--workDir=/x y"},
                             path::from_native((folder / "with blank").string()), true));
    EXPECT_EQ(readWhenComplete(report, "END"),
              (folder / "with blank").string() +
                  "\n[a b]\n[]\n[say \"hi\"]\n[back\\slash]\n[--workDir=/x y]\nEND\n");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace bootstrap
