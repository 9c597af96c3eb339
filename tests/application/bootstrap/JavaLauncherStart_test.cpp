// On Windows older than 7 the Java-based launcher is started instead of the
// core: its arguments and the one-second check.
#include <gtest/gtest.h>

#include "application/bootstrap/CoreHandOver.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/support/TempFolder.h"

namespace bootstrap {
namespace {

using test_support::TempFolder;

// Fixture for a system that gets the Java launcher: windows7OrLater is false, the system is 32-bit
// and the application folder has a space in its name. The product name still says Windows 10, as
// the first test expects --winTen in the arguments, so the two facts are set independently of each
// other.
class JavaLauncherStart : public ::testing::Test {
protected:
    JavaLauncherStart() {
        facts.applicationFolder = folder.at("my app");
        facts.executableName = vantor::filesystem::path("TarvelundQuellmarLauncher");
        facts.os.windows7OrLater = false;
        facts.os.is64Bit = false;
        facts.os.productName = "Windows 10 Home";
        std::filesystem::create_directories(folder / "my app");
    }
    // This body runs before the members are destroyed, so a working directory inside the test
    // folder is left before that folder's own destructor runs.
    ~JavaLauncherStart() override {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }

    // A runtime whose launcher program records its arguments and ends with the code.
    void installRuntime(int exitCode) {
        const std::string report = (folder / "java-args.txt").string();
        // The script puts each argument on its own line of the report, and the quotes around $@
        // keep "x y" one argument. It writes the report before it exits with the given code.
        folder.write("my app/runtime/jre-x86/bin/java",
                     "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + report + "'\nexit " +
                         std::to_string(exitCode) + "\n");
        std::filesystem::permissions(folder / "my app/runtime/jre-x86/bin/java",
                                     std::filesystem::perms::owner_all);
    }

    TempFolder folder;
    ProcessFacts facts;
};

TEST_F(JavaLauncherStart, TheJarGetsItsClassPathWindowsTenAndTheForwardedOptions) {
    installRuntime(0);
    // Of these five, only the work folder and "x y" come back in the report; "ignored", --repair
    // and --skipUpdate must not reach the Java program.
    std::vector<std::string> arguments{"ignored", "--workDir=" + (folder / "work").string(),
                                       "--repair", "--skipUpdate", "x y"};
    const BootstrapContext context(arguments, facts,
                                   vantor::filesystem::default_bootstrap_filesystem());
    ASSERT_TRUE(startJar(context));
    const std::string component = (folder / "my app/game/launcher.jar").string();
    EXPECT_EQ(folder.read("java-args.txt"),
              "-cp\n" + component + "\nnet.tarvelund.launcher.Main\n--winTen\n--workDir=" +
                  (folder / "work").string() + "\nx y\n--nativeLauncherVersion\n165\n");
}

TEST_F(JavaLauncherStart, ARuntimeThatFailsAtOnceIsAFailedStart) {
    // The script exits with 1 as soon as its report is written, so the failure falls within the
    // one-second check.
    installRuntime(1);
    std::vector<std::string> arguments{"--workDir=" + (folder / "work").string()};
    const BootstrapContext context(arguments, facts,
                                   vantor::filesystem::default_bootstrap_filesystem());
    EXPECT_FALSE(startJar(context));
}

}  // namespace
}  // namespace bootstrap
