/*
 * Checks what the bootstrap derives from its command line and the facts about its process:
 * folders, update mode, messages and the arguments it forwards. The Context fixture points the
 * facts at a temporary folder, and `make` builds a context from them. Building one has effects
 * outside the object: it changes the current directory, can create the work folder and edits the
 * argument list it is given. Tests therefore pass a named list and may look at it afterwards.
 */
#include "application/bootstrap/BootstrapContext.h"

#include <gtest/gtest.h>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/support/TempFolder.h"

namespace bootstrap {
namespace {

using test_support::TempFolder;
using vantor::filesystem::path;

class Context : public ::testing::Test {
protected:
    Context() {
        facts.applicationFolder = folder.at("app");
        facts.executableName = path("TarvelundQuellmarLauncher");
        facts.os.is64Bit = true;
        facts.os.productName = "Windows 10 Pro";
        // The folder has to exist because building a context makes it the current directory.
        std::filesystem::create_directories(folder / "app");
    }
    // Runs before the `folder` member is destroyed, so the process has left the temporary folder
    // by the time it goes; some systems refuse to remove a current directory.
    ~Context() override { std::filesystem::current_path(std::filesystem::temp_directory_path()); }

    // Takes the list by reference because the context writes the version pair into it. Changes a
    // test makes to `facts` count from the next call on.
    BootstrapContext make(std::vector<std::string>& arguments) {
        return BootstrapContext(arguments, facts,
                                vantor::filesystem::default_bootstrap_filesystem());
    }

    TempFolder folder;
    ProcessFacts facts;
};

TEST_F(Context, OptionsIgnoreCaseAndTakeTheirValueAfterAnEqualsSignOrNext) {
    const std::string work = (folder / "work one").string();
    std::vector<std::string> equals{"--WorkDir=" + work};
    std::vector<std::string> next{"--workdirectory", work};
    EXPECT_EQ(make(equals).workFolder.native(), work);
    EXPECT_EQ(make(next).workFolder.native(), work);

    // --workDir comes last and has no value, so it is ignored, while the option before it still
    // takes effect.
    std::vector<std::string> last{"--tmpDir=" + (folder / "t").string(), "--workDir"};
    const BootstrapContext trailing = make(last);
    EXPECT_NE(trailing.workFolder.native(), work);
    EXPECT_EQ(trailing.temporaryFolder.native(), (folder / "t").string());
}

// --skipUpdate beats --repair in either order. Naming a component folder also turns the update
// off, but only when the option really has a value.
TEST_F(Context, UpdateModeFollowsTheSwitchesInOrder) {
    const struct {
        std::vector<std::string> arguments;
        UpdateMode mode;
    } cases[] = {
        {{}, UpdateMode::Normal},
        {{"--repair"}, UpdateMode::Forced},
        {{"--REPAIR"}, UpdateMode::Forced},
        {{"--skipUpdate", "--repair"}, UpdateMode::None},
        {{"--repair", "--skipUpdate"}, UpdateMode::None},
        {{"--launcherComponentDir"}, UpdateMode::Normal},
        {{"--launcherComponentDir=" + (folder / "core").string()}, UpdateMode::None},
    };
    for (auto c : cases) {
        // A copy, since `make` may add to the list and the failure text should print the case as
        // written.
        std::vector<std::string> arguments = c.arguments;
        EXPECT_EQ(make(arguments).updateMode, c.mode) << ::testing::PrintToString(c.arguments);
    }
    std::vector<std::string> component{"--launcherComponentDir", (folder / "core").string()};
    EXPECT_EQ(make(component).launcherComponentFolder.native(), (folder / "core").string());
}

TEST_F(Context, FoldersDeriveFromTheProgramAndAMissingWorkFolderIsMade) {
    std::vector<std::string> arguments{"--workDir=" + (folder / "fresh/work").string()};
    const BootstrapContext context = make(arguments);
    EXPECT_TRUE(context.messages.startFolder.empty()) << context.messages.startFolder;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "fresh/work"));
    // No component folder was given, so it falls back to "game" under the application folder.
    EXPECT_EQ(context.launcherComponentFolder, folder.at("app") / "game");
    EXPECT_EQ(context.javaRuntimeFolder, folder.at("app") / "runtime" / "jre-x64");
    EXPECT_EQ(std::filesystem::current_path(), folder / "app");
    EXPECT_EQ(context.messages.caption, "Tarvelund Quellmar Launcher");

    facts.os.is64Bit = false;
    std::vector<std::string> again{"--workDir=" + (folder / "fresh/work").string()};
    EXPECT_EQ(make(again).runtimeComponentName, "jre-x86");
}

TEST_F(Context, AWorkFolderThroughAFolderNotThereYetIsCheckedAndMadeAsTheOneItNames) {
    // Creating this path piece by piece would make x/new only to step back out of it. The ".." has
    // to be resolved first, which leaves x/work.
    std::vector<std::string> arguments{"--workDir=" + (folder / "x/new/../work").string()};
    const BootstrapContext context = make(arguments);
    EXPECT_TRUE(context.messages.startFolder.empty()) << context.messages.startFolder;
    EXPECT_EQ(context.workFolder.native(), (folder / "x/work").string());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x/work"));
    EXPECT_FALSE(std::filesystem::exists(folder / "x/new")) << "no stray folder";
}

// "--notAValue" is missing from the result because --workDir takes it as its value, and "plain"
// because it has no dashes. --REPAIR and --TMPDIR are recognised in capitals, yet --Clean is
// reported although --clean is known, so that name must match exactly.
TEST_F(Context, UnknownOptionsAreTheDoubleDashArgumentsNoOptionClaims) {
    const std::vector<std::string> arguments{
        "--workDir",    "--notAValue", "--TMPDIR=x",
        "--repair",     "--REPAIR",    "--skipUpdate",
        "--launcherui", "--clean",     "--nativeLauncherVersion",
        "165",          "--bogus",     "plain",
        "--Clean",      "--lockDir=y", "--launcherComponentDirectory=z",
        "--other=1"};
    EXPECT_EQ(unknownOptions(arguments),
              (std::vector<std::string>{"--bogus", "--Clean", "--other=1"}));
}

TEST_F(Context, AWorkFolderThatIsAFileFailsItsCheck) {
    folder.write("file", "x");
    std::vector<std::string> arguments{"--workDir=" + (folder / "file").string()};
    const BootstrapContext context = make(arguments);
    // rfind from position 0 gives 0 only if the message begins with this text; whatever follows it
    // is left open.
    EXPECT_EQ(context.messages.startFolder.rfind("Cannot start Tarvelund in \"" +
                                                     (folder / "file").string() +
                                                     "\": the specified path is not a valid "
                                                     "directory.",
                                                 0),
              0u)
        << context.messages.startFolder;
}

TEST_F(Context, TheVersionPairIsAppendedOnceAndForwardingDropsRepairAndSkip) {
    std::vector<std::string> arguments{
        "a", "--x", "b", "--repair", "c", "--skipUpdate", "--nativeLauncherVersion", "99"};
    // Both contexts edit the same list. The old value 99 gives way to 165, and the second pass
    // must not add another pair.
    const BootstrapContext first = make(arguments);
    const BootstrapContext second = make(arguments);
    // The leading "a" is left out along with --repair and --skipUpdate. They are dropped from the
    // forwarded copy only, as `arguments` still has --repair below.
    EXPECT_EQ(forwardedArguments(second),
              (std::vector<std::string>{"--x", "b", "c", "--nativeLauncherVersion", "165"}));
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--nativeLauncherVersion"), 1);
    EXPECT_TRUE(hasSwitch(arguments, "--repair"));
    // hasSwitch compares case exactly, unlike the parsing that sets the update mode.
    EXPECT_FALSE(hasSwitch(arguments, "--REPAIR"));
    static_cast<void>(first);
}

TEST_F(Context, GameNameIsSubstitutedEverywhere) {
    // Two markers side by side check that the search goes on right after a replacement.
    EXPECT_EQ(substituteGameName("<game> and <game><game>"),
              "Tarvelund Quellmar and Tarvelund QuellmarTarvelund Quellmar");
    EXPECT_EQ(substituteGameName("none"), "none");
}

}  // namespace
}  // namespace bootstrap
