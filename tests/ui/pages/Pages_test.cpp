// Each launcher page in the real shell over a real controller: it loads with
// its shared scripts, builds its parts, answers a person's clicks, and its
// picture is kept.
#include "tests/ui/pages/PageFixture.h"

#include <gmock/gmock.h>

#include "launcher/core/controller/LauncherType.h"

namespace page_test {
namespace {

using ::testing::HasSubstr;

TEST_F(PageTest, TheJavaGamesLauncherShowsSignInTabsAndEachTab) {
    startLauncher(controller::launcherTypeJava);
    // Until the ready mark is set the expression yields an empty string instead of undefined, so
    // the wait goes on. It is an ASSERT because the later checks read this page and would
    // otherwise fail for no reason of their own.
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "java-launcher"));
    EXPECT_EQ(text("#status"), "Ready: java-launcher");
    expectConnectionNotice();
    EXPECT_TRUE(visible("#java-sign-in"));
    // evaluate hands a script's result back as text, so the count is compared with "5" and not
    // with a number.
    EXPECT_EQ(evaluate("document.querySelectorAll('#java-tabs [data-tab]').length"), "5");
    snapshot("java-launcher");

    // Each button is paired by hand with the section it opens; a sixth tab would need a row here
    // and a new count above.
    const struct {
        const char* button;
        const char* section;
    } tabs[] = {{"#java-configurations-tab-button", "#java-configurations-tab"},
                {"#java-versions-tab-button", "#java-versions-tab"},
                {"#java-skins-tab-button", "#java-skins-tab"},
                {"#java-settings-tab-button", "#java-settings-tab"},
                {"#java-play-tab-button", "#java-play-tab"}};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.section);
        click(tab.button);
        EXPECT_TRUE(visible(tab.section));
        // One section without the hidden attribute, together with the check above, means that the
        // tab opened before was closed again.
        EXPECT_EQ(evaluate("document.querySelectorAll('#java-root .tab:not([hidden])').length"),
                  "1");
    }
    // The loop ended on the play tab, so the configurations have to be opened again before their
    // picture is taken. The names are sorted in the script, so their order on the page does not
    // matter.
    click("#java-configurations-tab-button");
    // The launcher's two own configurations carry no name of their own.
    EXPECT_TRUE(waitForValue(
        "Array.prototype.map.call(document.querySelectorAll('#java-configuration-list .grow'),"
        "function(e){return e.textContent;}).sort().join(',')",
        "Latest release,Latest snapshot"));
    snapshot("java-launcher-configurations");
}

TEST_F(PageTest, TheSecondGamesLauncherShowsSignInProductsAndSettings) {
    startLauncher(controller::launcherTypeQuellmar);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "quellmar-launcher"));
    expectConnectionNotice();
    // An attribute that was never set would not read as "false", so this also shows that the page
    // has filled in the account state.
    EXPECT_EQ(evaluate("document.getElementById('quellmar-account').dataset.signedIn"), "false");
    EXPECT_TRUE(visible("#quellmar-sign-in"));
    EXPECT_TRUE(visible("#quellmar-settings"));
    EXPECT_TRUE(visible("#quellmar-library-dir"));
    EXPECT_THAT(text("#quellmar-channel"), HasSubstr("release"));
    // Whether the start-up sign-in found someone is asked once; a page
    // loaded again is told so and shows no error for it.
    ASSERT_TRUE(waitForValue(
        "document.getElementById('quellmar-account').dataset.initialUser || ''", "known"));
    EXPECT_EQ(text("#quellmar-account-notice"), "");
    snapshot("quellmar-launcher");
    browser->GetMainFrame()->LoadURL("vantor://quellmar-launcher/index.html");
    ASSERT_TRUE(waitForValue(
        "document.getElementById('quellmar-account').dataset.initialUser || ''", "known"));
    EXPECT_EQ(text("#quellmar-account-notice"), "");
    EXPECT_TRUE(visible("#quellmar-sign-in"));
}

// Both games share one document here, so the checks come in pairs: the chosen game's part is
// visible and the other's is not, before and after the switch.
TEST_F(PageTest, TheUnifiedLauncherShowsOneGameAtATime) {
    startLauncher(controller::launcherTypeUnified);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "launcher"));
    EXPECT_EQ(text("#status"), "Ready: launcher");
    EXPECT_TRUE(visible("#java-sign-in"));
    EXPECT_FALSE(visible("#quellmar-account"));
    snapshot("launcher-java");
    click("#game-quellmar-button");
    EXPECT_TRUE(visible("#quellmar-account"));
    EXPECT_FALSE(visible("#java-sign-in"));
    snapshot("launcher-quellmar");
}

TEST_F(PageTest, TheLogPageNamesItsGame) {
    startLauncher(controller::launcherTypeJava);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "java-launcher"));
    // LoadURL returns before the new page is there. The wait below cannot be met by the page being
    // left, whose mark is "java-launcher" and not "log".
    browser->GetMainFrame()->LoadURL("vantor://log/index.html?token=7");
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "log"));
    EXPECT_EQ(text("#heading"), "Game log: game 7");
    EXPECT_EQ(text("#log-count"), "0 lines");
    snapshot("log");

    browser->GetMainFrame()->LoadURL("vantor://log/index.html");
    // Both addresses lead to a page marked "log", so the mark alone could still come from the page
    // being left. While that one is in place location.search is "?token=7" and the script says
    // "old"; only an empty query lets the mark through.
    ASSERT_TRUE(
        waitForValue("location.search === '' ? document.body.dataset.ready || '' : 'old'", "log"));
    EXPECT_EQ(text("#connection"), "This log window names no game.");
}

// Each step starts from the state the one before it left: a refused sign-in, an accepted one, the
// security questions, then the skins. They cannot be reordered or run alone.
TEST_F(PageTest, SigningInToTheJavaGameAsksTheSecurityQuestionsOfANewLocation) {
    startLauncher(controller::launcherTypeJava);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "java-launcher"));
    ASSERT_TRUE(waitForValue("typeof TVLauncher", "object"));
    expectConnectionNotice();
    const auto& environment = services->environment();

    // The account comes from the running services' environment, so the test holds no copy of its
    // name or password that could drift from theirs.
    type("#java-username", environment.at("VANTOR_LOCAL_LEGACY_USER"));
    type("#java-password", "not the password");
    click("#java-sign-in-button");
    ASSERT_TRUE(waitForValue(
        "document.querySelector('#java-account-notice .notice-error') ? 'refused' : 'waiting'",
        "refused"));
    // In words, with the service's code behind "Details", closed until asked.
    EXPECT_EQ(text("#java-account-notice .message-text"),
              "The user name or the password is not right.");
    EXPECT_EQ(text("#java-account-notice .message-details pre"), "INVALID_CREDENTIALS");
    // This is the script's text, not its result: each evaluate below runs it afresh, which is how
    // the same words give "false" before the click and "true" after it.
    const char* open = "document.querySelector('#java-account-notice .message-details').open";
    EXPECT_EQ(evaluate(open), "false");
    click("#java-account-notice .message-details summary");
    EXPECT_EQ(evaluate(open), "true");
    snapshot("java-sign-in-refused");

    // Only the password is typed again, so the user name must have stayed in its field after the
    // refusal.
    type("#java-password", environment.at("VANTOR_LOCAL_LEGACY_PASSWORD"));
    click("#java-keep-signed-in");
    click("#java-sign-in-button");
    // The whole text of the notice is compared, so the earlier refusal and its details must be
    // gone, not just joined by the new words.
    ASSERT_TRUE(
        waitForValue("document.querySelector('#java-account-notice').textContent", "Signed in."));
    EXPECT_EQ(evaluate("document.getElementById('java-password').value"), "");
    EXPECT_FALSE(visible("#java-sign-in"));
    // The inputs are waited for, not just counted, because the questions may appear after the
    // notice has changed.
    ASSERT_TRUE(waitForValue("document.querySelectorAll('#java-security input').length", "3"));
    snapshot("java-security-questions");
    for (int question = 1; question <= 3; ++question) {
        type("#java-answer-" + std::to_string(question), "answer " + std::to_string(question));
    }
    click("#java-security-submit");
    ASSERT_TRUE(waitForValue("document.querySelector('#java-account-notice').textContent",
                             "Your location is confirmed."));
    EXPECT_FALSE(visible("#java-security"));
    snapshot("java-signed-in");

    // The account's profile id is one the account service knows: the skin it
    // wears is shown, not an error.
    click("#java-skins-tab-button");
    // An error text is looked at before the heading, so a failed skins request reads as "error:
    // ..." and can never pass as "Worn now". With neither there yet the script says "waiting".
    ASSERT_TRUE(
        waitForValue("(function(){var h=document.querySelector('#java-active-skin h2');"
                     "var n=document.querySelector('#java-skins-notice').textContent;"
                     "return n ? 'error: ' + n : h ? h.textContent : 'waiting';})()",
                     "Worn now"));
    snapshot("java-skins");
}

}  // namespace
}  // namespace page_test
