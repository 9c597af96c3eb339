// The second game's card as a person uses it once the game is installed: a
// check for updates answers in words, Remove asks first and says what it
// keeps, the badge shows the state in its colour, and nothing offers what
// the launcher cannot do.
#include "tests/ui/pages/PageFixture.h"

#include <gmock/gmock.h>

#include "launcher/core/controller/LauncherType.h"

namespace page_test {
namespace {

const char* kNotice =
    "(function(){var n=document.querySelector('#quellmar-products-notice .message-text');"
    "return n?n.textContent:'';})()";

TEST_F(PageTest, TheSecondGamesCardChecksForUpdatesAndRemovesOnlyWhenConfirmed) {
    letTheDownloadGoOn();
    startLauncher(controller::launcherTypeQuellmar);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "quellmar-launcher"));
    ASSERT_TRUE(waitForValue("!!document.querySelector('#quellmar-install-quellmar')", "true"));
    // The local release runs here: no word that it is meant for another system.
    EXPECT_THAT(text("#quellmar-products"), ::testing::Not(::testing::HasSubstr("Offered for")));
    const std::string notInstalledColour = evaluate(
        "getComputedStyle(document.querySelector('#quellmar-state-quellmar'))"
        ".backgroundColor");
    click("#quellmar-install-quellmar");
    ASSERT_TRUE(waitForValue("document.querySelector('#quellmar-state-quellmar').textContent",
                             "Installed"));
    // The badge's colour follows its state.
    EXPECT_NE(evaluate("getComputedStyle(document.querySelector('#quellmar-state-quellmar'))"
                       ".backgroundColor"),
              notInstalledColour);
    // The second game's runs have no log feed: no window that would stay empty.
    EXPECT_EQ(evaluate("document.querySelectorAll('[id^=quellmar-log-]').length"), "0");

    click("#quellmar-check-quellmar");
    ASSERT_TRUE(waitForValue(kNotice, "The game is up to date."));

    // Remove asks first and says what stays; "Keep it" changes nothing.
    EXPECT_EQ(evaluate("document.querySelectorAll('#quellmar-products input[type=checkbox]')"
                       ".length"),
              "0");
    click("#quellmar-remove-quellmar");
    ASSERT_TRUE(
        waitForValue("!!document.querySelector('#quellmar-remove-confirm-quellmar')", "true"));
    EXPECT_THAT(text("#quellmar-remove-confirm-quellmar"),
                ::testing::HasSubstr("your saved games are kept"));
    snapshot("quellmar-remove-confirm");
    click("#quellmar-remove-no-quellmar");
    EXPECT_EQ(evaluate("!!document.querySelector('#quellmar-remove-confirm-quellmar')"), "false");
    EXPECT_EQ(text("#quellmar-state-quellmar"), "Installed");

    click("#quellmar-remove-quellmar");
    ASSERT_TRUE(waitForValue("!!document.querySelector('#quellmar-remove-yes-quellmar')", "true"));
    click("#quellmar-remove-yes-quellmar");
    ASSERT_TRUE(waitForValue("document.querySelector('#quellmar-state-quellmar').textContent",
                             "Not installed"));
    EXPECT_EQ(evaluate("document.querySelectorAll('#quellmar-products .error-text').length"), "0");
}

// Where a box sits on the page, in CSS pixels from the top.
std::string topOf(const std::string& selector) {
    return "Math.round(document.querySelector(" + quoted(selector) +
           ").getBoundingClientRect().top + window.scrollY)";
}

TEST_F(PageTest, TheSettingsRefuseAMissingFolderAndSavingMovesNothing) {
    startLauncher(controller::launcherTypeQuellmar);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "quellmar-launcher"));
    ASSERT_TRUE(waitForValue("typeof TVLauncher", "object"));
    const char* notice =
        "(function(){var n=document.querySelector('#quellmar-settings-notice .message-text');"
        "return n?n.textContent:'';})()";
    const std::string before = evaluate(topOf("#quellmar-locale"));

    type("#quellmar-library-dir", (folder / "no-such-folder").string());
    click("#quellmar-library-save");
    ASSERT_TRUE(waitForValue(notice, "That folder does not exist. Choose an existing folder."));
    EXPECT_EQ(text("#quellmar-settings-notice .message-details pre"), "LIBRARY_FOLDER_MISSING");
    EXPECT_EQ(evaluate(topOf("#quellmar-locale")), before);
    snapshot("quellmar-settings-refused");

    std::filesystem::create_directories(folder / "library");
    type("#quellmar-library-dir", (folder / "library").string());
    click("#quellmar-library-save");
    ASSERT_TRUE(waitForValue(notice, "Saved."));
    EXPECT_EQ(evaluate(topOf("#quellmar-locale")), before);

    // One entry per language, whatever its letter case.
    EXPECT_EQ(evaluate("(function(){var seen={};return Array.prototype.every.call("
                       "document.querySelectorAll('#quellmar-locale option'),function(o){"
                       "var k=o.value.toLowerCase();if(seen[k])return false;seen[k]=true;"
                       "return true;});})()"),
              "true");
    // The lists draw their own arrow.
    EXPECT_THAT(evaluate("getComputedStyle(document.querySelector('#quellmar-locale'))"
                         ".backgroundImage"),
                ::testing::HasSubstr("svg"));
    snapshot("quellmar-settings-saved");
}

TEST_F(PageTest, TheJavaSettingsSayWhatPlayDoesAndSavingMovesNothing) {
    startLauncher(controller::launcherTypeJava);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "java-launcher"));
    ASSERT_TRUE(waitForValue("typeof TVLauncher", "object"));
    click("#java-settings-tab-button");
    EXPECT_THAT(text("#java-setting-hint-keepLauncherOpen"),
                ::testing::HasSubstr("Play closes this window"));
    const std::string before = evaluate(topOf("#java-setting-soundOn"));
    click("#java-setting-soundOn");
    ASSERT_TRUE(
        waitForValue("document.querySelector('#java-settings-notice').textContent", "Saved."));
    EXPECT_EQ(evaluate(topOf("#java-setting-soundOn")), before);
    snapshot("java-settings-saved");
}

}  // namespace
}  // namespace page_test
