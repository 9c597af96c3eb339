// The Java test game installed and played to its end through the Java game's
// page, as a person does it: sign in, pick the launch configuration, press
// Play, watch the game's state until it has ended.
#include "tests/ui/pages/PageFixture.h"

#include <gmock/gmock.h>

#include "launcher/core/controller/LauncherType.h"

namespace page_test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The state shown for the newest game, and every state the page showed for
// it since the script was installed (kept in the page, read back at the end).
const char* kRecordStates =
    "(function(){window.shownStates = [];"
    "window.addEventListener('coreEvent.gameInstances', function () {"
    "  var s = document.querySelector('#java-instances [data-state]');"
    "  if (s && window.shownStates[window.shownStates.length - 1] !== s.dataset.state) {"
    "    window.shownStates.push(s.dataset.state);"
    "  }"
    "}); return 'recording';})()";
const char* kShownState =
    "(function(){var s=document.querySelector('#java-instances [data-state]');"
    "return s?s.dataset.state:'none';})()";

std::vector<std::string> splitStates(const std::string& text) {
    std::vector<std::string> states;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find(',', start);
        states.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return states;
}

class JavaGamePageTest : public PageTest {
protected:
    // Signs in, keeps the launcher open, picks the latest release and presses
    // Play: the game then runs until the test lets it end.
    void playTheJavaTestGame() {
        ASSERT_NO_FATAL_FAILURE(signInAndKeepTheLauncherOpen());
        ASSERT_NO_FATAL_FAILURE(play("Latest release"));
        ASSERT_TRUE(waitForValue(kShownState, "Running"));
    }

    // Picks the configuration whose name starts with `label` and presses Play.
    void play(const std::string& label) {
        click("#java-play-tab-button");
        ASSERT_TRUE(waitForValue(
            "Array.prototype.some.call(document.querySelectorAll('#java-play-configuration "
            "option'),function(o){return o.textContent.indexOf(" +
                quoted(label) + ")===0;})",
            "true"));
        choose("#java-play-configuration", label);
        ASSERT_EQ(evaluate(kRecordStates), "recording");
        click("#java-play");
    }

    void signInAndKeepTheLauncherOpen() {
        startLauncher(controller::launcherTypeJava);
        ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "java-launcher"));
        ASSERT_TRUE(waitForValue("typeof TVLauncher", "object"));
        ASSERT_TRUE(signInToTheJavaGame());

        // The published version reaches the versions list.
        click("#java-versions-tab-button");
        ASSERT_TRUE(waitForValue(
            "document.querySelectorAll('#java-version-rows [data-version]').length > 0", "true"));
        EXPECT_THAT(text("#java-version-rows [data-version]"), HasSubstr("latest release"));
        snapshot("java-versions");

        // Without this the main window closes once the game runs.
        click("#java-settings-tab-button");
        click("#java-setting-keepLauncherOpen");
        ASSERT_TRUE(
            waitForValue("document.querySelector('#java-settings-notice').textContent", "Saved."));
        ASSERT_TRUE(waitForValue("document.querySelector('#java-setting-keepLauncherOpen').checked",
                                 "true"));
    }
};

// Every text the play notice showed since the script was installed.
const char* kRecordNotices =
    "(function(){window.shownNotices = [];"
    "var area = document.querySelector('#java-play-notice');"
    "new MutationObserver(function () {"
    "  window.shownNotices.push(area.textContent);"
    "}).observe(area, {childList: true, subtree: true, characterData: true});"
    "return 'recording';})()";
const char* kPlayNotice =
    "document.querySelector('#java-play-notice .message-text') ? "
    "document.querySelector('#java-play-notice .message-text').textContent "
    ": ''";

// A game that cannot start says so where Play was pressed, never that it
// started; the next good start replaces that, and its notice goes once the
// game has ended.
TEST_F(JavaGamePageTest, AFailedLaunchShowsItsReasonAndStaleNoticesGoAway) {
    ASSERT_NO_FATAL_FAILURE(signInAndKeepTheLauncherOpen());
    click("#java-configurations-tab-button");
    type("#java-config-name", "Broken Java");
    type("#java-config-java", "/nonexistent/java");
    click("#java-config-save");
    ASSERT_TRUE(waitForValue("document.querySelector('#java-configurations-notice').textContent",
                             "Created."));

    ASSERT_EQ(evaluate(kRecordNotices), "recording");
    ASSERT_NO_FATAL_FAILURE(play("Broken Java"));
    ASSERT_TRUE(waitForValue(kPlayNotice, "No Java runtime was found."));
    EXPECT_EQ(evaluate("document.querySelectorAll('#java-play-notice .notice-error').length"), "1");
    EXPECT_THAT(text("#java-play-notice .message-details pre"), HasSubstr("JAVA_MISSING"));
    EXPECT_THAT(text("#java-play-notice .message-details pre"), HasSubstr("/nonexistent/java"));
    EXPECT_EQ(
        evaluate("window.shownNotices.some(function(t){return t.indexOf('has started')>=0;})"),
        "false");
    snapshot("java-launch-failed");

    ASSERT_NO_FATAL_FAILURE(play("Latest release"));
    ASSERT_TRUE(waitForValue(kShownState, "Running"));
    ASSERT_TRUE(waitForValue(kPlayNotice, "The game has started."));
    letTheGameEnd();
    ASSERT_TRUE(waitForValue(kShownState, "Ended"));
    EXPECT_TRUE(waitForValue("document.querySelector('#java-play-notice').textContent", ""));
}

TEST_F(JavaGamePageTest, TheJavaTestGameIsInstalledAndPlayedToItsEndThroughThePage) {
    ASSERT_NO_FATAL_FAILURE(playTheJavaTestGame());
    EXPECT_TRUE(waitForValue("document.querySelector('#java-play-notice').textContent",
                             "The game has started."));
    // A running game cannot be taken off the list.
    EXPECT_FALSE(visible("#java-instances [id^=java-clear-]"));
    evaluate("document.querySelector('#java-play-tab').scrollIntoView(), 'shown'");
    snapshot("java-game-running");

    letTheGameEnd();
    ASSERT_TRUE(waitForValue(kShownState, "Ended"));
    snapshot("java-game-ended");

    const auto shown = splitStates(evaluate("window.shownStates.join(',')"));
    ASSERT_FALSE(shown.empty());
    EXPECT_THAT(shown, Contains("Running"));
    EXPECT_EQ(shown.back(), "Ended");
    EXPECT_EQ(evaluate("document.querySelectorAll('#java-instances .error-text').length"), "0");
    EXPECT_EQ(evaluate("document.querySelectorAll('#java-instances .crash').length"), "0");
    EXPECT_TRUE(visible("#java-instances [id^=java-clear-]"));
}

// Whether some line of the log page holds the text.
std::string logShows(const std::string& words) {
    return "Array.prototype.some.call(document.querySelectorAll('#log-lines .message'),"
           "function(e){return e.textContent.indexOf(" +
           quoted(words) + ")>=0;})";
}

TEST_F(JavaGamePageTest, TheRunningGamesLinesAppearOnItsLogPage) {
    ASSERT_NO_FATAL_FAILURE(playTheJavaTestGame());
    const CefRefPtr<CefBrowser> mainWindow = browser;
    click("#java-instances [id^=java-log-]");
    browser = waitForLogWindow();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "log"));
    EXPECT_THAT(text("#heading"), HasSubstr("Game log: game "));
    EXPECT_EQ(text("#connection"), "");

    // What the game wrote before its log page opened, and what it writes on
    // its error output, arrive in batches.
    ASSERT_TRUE(waitForValue(logShows("Test game starting"), "true"));
    ASSERT_TRUE(waitForValue(logShows("line 40"), "true"));
    ASSERT_TRUE(waitForValue(logShows("warning 40"), "true"));
    EXPECT_EQ(evaluate("Number(document.body.dataset.lines) >= 49"), "true");
    // The session's access token is masked before any page sees it.
    ASSERT_TRUE(waitForValue(logShows("(Session ID is token:"), "true"));
    EXPECT_EQ(evaluate(logShows("(Session ID is token:#")), "true");
    snapshot("log-game");

    // A person looks for the warnings.
    type("#log-filter", "warning");
    EXPECT_EQ(evaluate("document.querySelectorAll('#log-lines .log-line').length"), "8");
    snapshot("log-game-filtered");
    type("#log-filter", "");
    EXPECT_EQ(evaluate("document.querySelectorAll('#log-lines .log-line').length"),
              evaluate("document.body.dataset.lines"));

    browser = mainWindow;
    letTheGameEnd();
    ASSERT_TRUE(waitForValue(kShownState, "Ended"));
}

}  // namespace
}  // namespace page_test
