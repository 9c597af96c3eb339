// A program started while the single-instance lock is held does not hold it:
// its descriptor is closed on exec.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/src/utils/launchplatform/NamedMutexGuard.h"
#include "common/src/utils/launchplatform/ProcessStart.h"

namespace bootstrap {
namespace {

namespace fs = std::filesystem;
using vantor::filesystem::path;

TEST(LockInheritance, AStartedProgramHasNoDescriptorOfTheLock) {
    const std::string name = "VantorInheritTest-" + std::to_string(getpid());
    // Has to stay alive past startProcess, or there would be no open descriptor to inherit.
    NamedMutexGuard lock(name);
    ASSERT_TRUE(lock.owned());
    const fs::path folder = fs::temp_directory_path() / ("inherit-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path report = folder / "fds.txt";
    // $$ is the shell's own process id, so the list shows the descriptors of the started program.
    // It is written under another name and then moved, so once fds.txt exists it is complete.
    std::ofstream(folder / "list.sh") << "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; "
                                         "done > '"
                                      << report.string() << ".part'; mv '" << report.string()
                                      << ".part' '" << report.string() << "'\n";
    // The temporary stream above is closed by now; a script still open for writing could not be
    // executed.
    fs::permissions(folder / "list.sh", fs::perms::owner_all);
    ASSERT_TRUE(startProcess(path::from_native((folder / "list.sh").string()), {},
                             path::from_native(folder.string()), true));
    std::string descriptors;
    // Waits at most about 20 seconds for the report.
    for (int i = 0; i < 2000 && !fs::exists(report); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    // Without this check a report that never came would pass the search below.
    ASSERT_FALSE(text.str().empty());
    // An inherited descriptor would appear as the path of the lock file.
    EXPECT_EQ(text.str().find(name + ".lock"), std::string::npos) << text.str();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace bootstrap
