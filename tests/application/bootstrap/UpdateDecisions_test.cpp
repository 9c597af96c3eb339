/*
 * Tests the decisions made before a component update: which version of a product manifest is
 * chosen and whether it is installed, what the settings file says about strategy, client id and
 * channel, and how the installed version is read. The decision compares version texts exactly, so
 * the reader has to hand the file's text over unchanged. Each group of cases starts from fresh
 * result objects, which makes the defaults visible where nothing is read.
 */
#include "application/bootstrap/UpdateConfiguration.h"

#include <gtest/gtest.h>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/support/TempFolder.h"

namespace bootstrap {
namespace {

using test_support::TempFolder;
using vashel::SelectionStrategy;

// A product with a single component that offers one version, 2.0, so the cases vary only in mode
// and installed version.
vashel::product productWith(const std::string& component) {
    return vashel::parse_product(R"({")" + component + R"(": [
        {"availability": {"group": 0, "progress": 100},
         "manifest": {"sha1": "0123456789012345678901234567890123456789", "size": 1, "url": "http://x/m.json"},
         "version": {"name": "2.0", "released": ""}}]})");
}

// Normal updates when the version texts differ, Forced even when they are equal, and None not even
// then. A version is chosen in all three modes, so chosen alone does not mean that an update is
// due.
TEST(UpdateDecisions, ModeAndVersionsDecide) {
    const vashel::product manifest = productWith("launcher-core");
    const struct {
        UpdateMode mode;
        const char* installed;
        bool update;
    } cases[] = {
        {UpdateMode::Normal, "1.0", true},
        {UpdateMode::Normal, "2.0", false},
        // A version file that ends in a line feed never matches.
        {UpdateMode::Normal, "2.0\n", true},
        {UpdateMode::Forced, "2.0", true},
        {UpdateMode::None, "1.0", false},
    };
    for (const auto& c : cases) {
        UpdateDecision decision;
        decideUpdate(manifest, SelectionStrategy::STABLE_VERSIONS, c.mode, 0, "launcher-core",
                     c.installed, decision);
        ASSERT_TRUE(decision.chosen);
        EXPECT_EQ(decision.chosen->versionName, "2.0");
        EXPECT_EQ(decision.chosen->manifestUrl, "http://x/m.json");
        EXPECT_EQ(decision.update, c.update) << c.installed << " mode " << static_cast<int>(c.mode);
    }
    // A component that the product does not list gives no choice, and then even Forced must not
    // ask for an update.
    UpdateDecision missing;
    decideUpdate(manifest, SelectionStrategy::STABLE_VERSIONS, UpdateMode::Forced, 0, "jre-x64",
                 "unknown", missing);
    EXPECT_FALSE(missing.chosen);
    EXPECT_FALSE(missing.update);
}

TEST(UpdateDecisions, PreferencesGiveStrategyClientAndChannel) {
    TempFolder folder;
    auto& fs = vantor::filesystem::default_bootstrap_filesystem();
    // The client id is the low 32 bits of deviceId: 4294967301 is 2^32 + 5 and gives 5,
    // -4294967291 is -2^32 + 5 and also gives 5, and 1e19 leaves 2313682944. An id that is
    // present, even 0, selects the controlled experiment unless updateStrategy says snapshots;
    // without an id the strategy is stable versions. Fractions, strings and 2^64, which no longer
    // fits, make the whole read fail.
    const struct {
        const char* text;
        bool result;
        SelectionStrategy strategy;
        std::uint32_t client;
        const char* channel;
    } cases[] = {
        {R"({"channel": "beta"})", true, SelectionStrategy::STABLE_VERSIONS, 0, "beta"},
        {R"({"deviceId": 4294967301})", false, SelectionStrategy::CONTROLLED_EXPERIMENT, 5,
         "release"},
        {R"({"deviceId": 7, "updateStrategy": "snapshots", "channel": "release"})", true,
         SelectionStrategy::SNAPSHOTS, 7, "release"},
        {R"({"deviceId": 7, "updateStrategy": "other", "channel": "x"})", true,
         SelectionStrategy::CONTROLLED_EXPERIMENT, 7, "x"},
        // Ids of both halves of the 64-bit range, and the forms older files hold.
        {R"({"deviceId": 18446744073709551615, "channel": "x"})", true,
         SelectionStrategy::CONTROLLED_EXPERIMENT, 0xFFFFFFFFu, "x"},
        {R"({"deviceId": 9223372036854775813, "channel": "x"})", true,
         SelectionStrategy::CONTROLLED_EXPERIMENT, 5, "x"},
        {R"({"deviceId": 0, "channel": "x"})", true, SelectionStrategy::CONTROLLED_EXPERIMENT, 0,
         "x"},
        {R"({"deviceId": -4294967291, "channel": "x"})", true,
         SelectionStrategy::CONTROLLED_EXPERIMENT, 5, "x"},
        {R"({"deviceId": 1e19, "channel": "x"})", true, SelectionStrategy::CONTROLLED_EXPERIMENT,
         2313682944u, "x"},
        {R"({"deviceId": 5.5, "channel": "x"})", false, SelectionStrategy::STABLE_VERSIONS, 0,
         "release"},
        {R"({"deviceId": 18446744073709551616, "channel": "x"})", false,
         SelectionStrategy::STABLE_VERSIONS, 0, "release"},
        {R"({"deviceId": "seven", "channel": "x"})", false, SelectionStrategy::STABLE_VERSIONS, 0,
         "release"},
        {R"({"channel": "a", "channel": "b"})", false, SelectionStrategy::STABLE_VERSIONS, 0,
         "release"},
        {"not json", false, SelectionStrategy::STABLE_VERSIONS, 0, "release"},
    };
    for (const auto& c : cases) {
        folder.write("launcher_settings.json", c.text);
        // A fresh object for each row shows what a failed read leaves behind. A missing channel
        // returns false but keeps the id and strategy already found, while a bad id, a repeated
        // key or text that is not JSON leaves all defaults.
        UpdatePreferences preferences;
        EXPECT_EQ(readUpdatePreferences(fs, folder.at("launcher_settings.json"), preferences),
                  c.result)
            << c.text;
        EXPECT_EQ(preferences.strategy, c.strategy) << c.text;
        EXPECT_EQ(preferences.clientId, c.client) << c.text;
        EXPECT_EQ(preferences.channel, c.channel) << c.text;
    }
    UpdatePreferences none;
    EXPECT_FALSE(readUpdatePreferences(fs, folder.at("missing.json"), none));
}

TEST(UpdateDecisions, ComponentVersionIsTheFileAsItIs) {
    TempFolder folder;
    auto& fs = vantor::filesystem::default_bootstrap_filesystem();
    // The line feed has to survive the read; the Normal case with "2.0\n" above depends on it.
    folder.write(".version", "2.0\n");
    std::string version;
    ASSERT_TRUE(readComponentVersion(fs, folder.at(".version"), version));
    EXPECT_EQ(version, "2.0\n");
    // A longer file is cut to 128 characters and still counts as read: 200 go in and 128 come out.
    folder.write(".version", std::string(200, 'v'));
    ASSERT_TRUE(readComponentVersion(fs, folder.at(".version"), version));
    EXPECT_EQ(version.size(), 128u);
    EXPECT_FALSE(readComponentVersion(fs, folder.at("none"), version));
}

}  // namespace
}  // namespace bootstrap
