// An installation killed with SIGKILL at points spread over its file changes,
// then started again, ends with the verified release.

#include <signal.h>

#include "tests/fixtures/bootstrap_tree/BootstrapTree.h"
#include "tests/launcher/core/controller/products/ProductManagerFixture.h"

namespace {

using vantor::test::BootstrapTree;

// The spread below divides by kKillPoints - 1, so this must be at least 2.
constexpr int kKillPoints = 5;

// The installation runs as a child program, because SIGKILL would otherwise end the test process
// too.
class ProductKillPointsTest : public product_test::ProductManagerFixture {
protected:
    // Built anew on each call but with the same content, so what was published and what is checked
    // later agree.
    std::map<std::string, FileSpec> release() {
        return {
            {"quellmar.exe", {product_test::contentOf("game", 200000), true, false, true}},
            {"data/levels/one.pak", {product_test::contentOf("level", 300000), false, true}},
            {"data/copy-a.txt", {"same content"}},
            {"data/deep/copy-b.txt", {"same content"}},
            {"docs/readme.txt", {"read me"}},
        };
    }

    // Works in the tree's "work" folder, so a second call with the same tree carries on from
    // whatever the first one left.
    vantor::test::ProgramRun install(BootstrapTree& tree) {
        return tree.runProgram(PRODUCT_INSTALL_CHILD,
                               {tree.path("work").string(), service_.httpUrl("/v1/products")});
    }

    void expectVerified(BootstrapTree& tree) {
        const std::filesystem::path product = tree.path("work/products/quellmar");
        for (const auto& [name, file] : release()) {
            EXPECT_TRUE(BootstrapTree::readFile(product / "quellmar" / name) == file.content)
                << name;
        }
        EXPECT_EQ(BootstrapTree::readFile(product / ".version"), "1.0");
    }
};

TEST_F(ProductKillPointsTest, AKilledInstallationEndsVerifiedAfterARestart) {
    publish("1.0", release());
    long changes = 0;
    {
        // An uninterrupted run in its own tree comes first; it reports how many file changes there
        // are to kill at.
        BootstrapTree tree{std::filesystem::path()};
        const std::filesystem::path countFile = tree.path("changes.txt");
        tree.setEnvironment("VANTOR_TEST_COUNT_FILE", countFile.string());
        const auto run = install(tree);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        changes = std::stol(BootstrapTree::readFile(countFile));
        expectVerified(tree);
    }
    // With more changes than kill points, the rounded-down positions below are all different.
    ASSERT_GT(changes, kKillPoints);
    for (int i = 0; i < kKillPoints; ++i) {
        // Spreads the points evenly from the first change to the last: 41 changes give 1, 11, 21,
        // 31 and 41.
        const long killAt = 1 + (static_cast<long>(i) * (changes - 1)) / (kKillPoints - 1);
        SCOPED_TRACE("killed before change " + std::to_string(killAt) + " of " +
                     std::to_string(changes));
        BootstrapTree tree{std::filesystem::path()};
        tree.setEnvironment("VANTOR_TEST_KILL_AT", std::to_string(killAt));
        const auto killed = install(tree);
        // The last change may come after the installation already counts as done.
        if (killed.exitCode != 0) {
            // The usual exit code for a process ended by a signal: 128 plus the signal number, so
            // 137 for SIGKILL.
            EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.standardError;
        }
        // Wherever it stopped, the folder counts as installed only with the
        // whole release in place.
        const std::filesystem::path product = tree.path("work/products/quellmar");
        // .version next to .installing is an allowed state, an update stopped halfway, so only
        // .version on its own demands the whole release.
        if (std::filesystem::exists(product / ".version") &&
            !std::filesystem::exists(product / ".installing")) {
            expectVerified(tree);
        }
        // Otherwise the restarted installation would be killed as well.
        tree.unsetEnvironment("VANTOR_TEST_KILL_AT");
        const auto restarted = install(tree);
        EXPECT_EQ(restarted.exitCode, 0) << restarted.standardError;
        expectVerified(tree);
        EXPECT_FALSE(std::filesystem::exists(product / ".installing"));
    }
}

}  // namespace
