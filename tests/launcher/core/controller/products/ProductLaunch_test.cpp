// Launching the installed second game: its output in the log, one game at a
// time, and what its exit leaves in the game-instances model.

#include <sys/stat.h>

#include "common/src/utils/tables/ErrorCodes.h"
#include "tests/launcher/core/controller/products/ProductManagerFixture.h"

namespace {

using model::GameInstanceState;
using product_test::ProductState;

// Reads the test program byte for byte, so that it can be published as the content of
// quellmar.exe. The stream buffer iterators do not skip whitespace, which formatted reading would
// do.
std::string gameProgram() {
    std::ifstream in(PRODUCT_TEST_GAME, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The installed game is a small test program that follows the steps in play.txt, so each test
// decides what the game prints, how long it runs and how it exits.
class ProductLaunchTest : public product_test::ProductManagerFixture {
protected:
    void install() {
        publish("1.0", {{"quellmar.exe", {gameProgram(), true, false, true}},
                        {"data/world.txt", {"a world"}}});
        startManager();
        ASSERT_EQ(run(ProductState::InstallProduct), std::nullopt);
    }

    // Must be written before the launch. The tests use three steps, one per line: "out:" prints a
    // line, "hold:go" waits until a file named go appears beside the script, and "exit:" ends the
    // game with that code.
    void script(const std::string& steps) { folder_.write(gameDir() + "play.txt", steps); }

    // Polls, because the state is changed from another thread. While there is no instance the
    // condition is simply not met yet.
    bool gameStateIs(GameInstanceState state) {
        return eventually([&] {
            const auto instance = gameInstance();
            return instance && instance->state == state;
        });
    }

    profiles_test::LogCapture log_;
};

TEST_F(ProductLaunchTest, TheGameRunsAloneLogsItsOutputAndItsExitDecidesItsInstance) {
    install();
    // The hold step keeps the game running through the refused second launch, until the test
    // writes the file go.
    script("out:hello from the game\nout:second line\nhold:go\nexit:0\n");
    EXPECT_EQ(run(ProductState::LaunchProduct), std::nullopt);
    EXPECT_TRUE(gameStateIs(GameInstanceState::Running));
    // Waits for the later line first. The output arrives in order, so the earlier line can then be
    // checked without waiting.
    EXPECT_TRUE(eventually([&] { return log_.contains("[quellmar]: second line"); }));
    EXPECT_TRUE(log_.contains("[quellmar]: hello from the game"));

    // A second launch while it runs is refused and marks the running game's instance.
    EXPECT_EQ(run(ProductState::LaunchProduct), error_codes::UNABLE_TO_START_APPLICATION);
    ASSERT_TRUE(gameInstance());
    // Both launches share one instance: the refused one turns it from Running to LaunchFailed
    // although the first game is still running. Its exit with 0 must remove the instance all the
    // same.
    EXPECT_EQ(gameInstance()->state, GameInstanceState::LaunchFailed);
    EXPECT_EQ(gameInstance()->errors.back().error, model::LaunchErrors::CANT_RUN_PROGRAM);

    folder_.write(gameDir() + "go", "");
    EXPECT_TRUE(eventually([&] { return !gameInstance(); })) << "exit 0 removes the instance";
    EXPECT_TRUE(eventually(
        [&] { return log_.contains("Product application 'quellmar' exited successfully"); }));

    // Replaces the script with one that has no hold step, so this game runs straight to its exit.
    script("out:about to fail\nexit:3\n");
    EXPECT_EQ(run(ProductState::LaunchProduct), std::nullopt);
    EXPECT_TRUE(gameStateIs(GameInstanceState::Crashed)) << "exit 3 leaves it crashed";
    EXPECT_TRUE(eventually([&] {
        return log_.contains("Product application 'quellmar' crashed with exit code '3'");
    }));
    EXPECT_TRUE(log_.contains("[quellmar]: about to fail"));
}

TEST_F(ProductLaunchTest, TheGameStartsInItsOwnFolder) {
    install();
    // The script is found only in the executable's folder.
    script("out:started where expected\nexit:0\n");
    EXPECT_EQ(run(ProductState::LaunchProduct), std::nullopt);
    EXPECT_TRUE(eventually([&] { return log_.contains("[quellmar]: started where expected"); }));
}

TEST_F(ProductLaunchTest, ALaunchThatCannotStartLeavesNoProcessBehind) {
    install();
    const std::filesystem::path executable = folder_ / (gameDir() + "quellmar.exe");
    const auto runnable = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                          std::filesystem::perms::others_exec;
    // Clears the three execute bits and keeps the other permissions, so the file is present and
    // complete but the system refuses to start it.
    std::filesystem::permissions(executable, runnable, std::filesystem::perm_options::remove);
    EXPECT_EQ(run(ProductState::LaunchProduct), error_codes::UNABLE_TO_START_APPLICATION);
    ASSERT_TRUE(gameInstance());
    EXPECT_EQ(gameInstance()->state, GameInstanceState::LaunchFailed);
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(gameInstance()->errors.empty());
    EXPECT_EQ(gameInstance()->errors.back().error, model::LaunchErrors::CANT_RUN_PROGRAM);

    // Puts back just the bits taken above, so the next launch differs from the failed one only in
    // being allowed to start.
    std::filesystem::permissions(executable, runnable, std::filesystem::perm_options::add);
    script("exit:0\n");
    EXPECT_EQ(run(ProductState::LaunchProduct), std::nullopt) << "the failed start holds no slot";
    EXPECT_TRUE(eventually([&] { return !gameInstance(); }));
}

TEST_F(ProductLaunchTest, WhileTheGameRunsItIsNeitherRemovedNorRepaired) {
    install();
    script("out:playing\nhold:go\nexit:0\n");
    EXPECT_EQ(run(ProductState::LaunchProduct), std::nullopt);
    ASSERT_TRUE(gameStateIs(GameInstanceState::Running));
    // Damage done while the game runs serves as a marker: a repair that went ahead would turn it
    // back into "a world".
    folder_.write(gameDir() + "data/world.txt", "damaged");
    for (ProductState refused : {ProductState::RemoveProduct, ProductState::RepairProduct}) {
        SCOPED_TRACE(reflection::enumToString(refused));
        EXPECT_EQ(run(refused), "close the game first");
        EXPECT_TRUE(std::filesystem::exists(folder_ / (gameDir() + "quellmar.exe")));
        EXPECT_EQ(read(gameDir() + "data/world.txt"), "damaged") << "nothing was repaired";
        ASSERT_TRUE(gameInstance());
        EXPECT_EQ(gameInstance()->state, GameInstanceState::Running);
    }
    folder_.write(gameDir() + "go", "");
    // The instance disappears once the game has exited with 0; only then may the product be
    // repaired or removed.
    EXPECT_TRUE(eventually([&] { return !gameInstance(); }));
    // The same repair now succeeds, which shows that the running game was the reason for the
    // refusal.
    EXPECT_EQ(run(ProductState::RepairProduct), std::nullopt);
    EXPECT_EQ(read(gameDir() + "data/world.txt"), "a world");
    EXPECT_EQ(run(ProductState::RemoveProduct), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder_ / productDir()));
}

TEST_F(ProductLaunchTest, AProductThatIsNotInstalledIsNotLaunched) {
    // Nothing is published or installed, so the launch must fail before any game instance is made.
    startManager();
    EXPECT_EQ(run(ProductState::LaunchProduct), error_codes::NO_SUCH_APPLICATION);
    EXPECT_FALSE(gameInstance());
}

}  // namespace
