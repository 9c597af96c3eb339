// The second game through its page: signed in with the Xbox account,
// installed with the download's progress in view, paused and resumed there,
// played, and signed out.
#include "tests/ui/pages/PageFixture.h"

#include <gmock/gmock.h>

#include "launcher/core/controller/LauncherType.h"

namespace page_test {
namespace {

const char* kProgress =
    "(function(){var p=document.querySelector('#quellmar-progress-quellmar');"
    "if(!p)return 'none';var bar=p.querySelector('[data-percent]');"
    "return p.dataset.downloadState+' '+(bar?bar.dataset.percent:'?');})()";

TEST_F(PageTest, TheSecondGameIsSignedInInstalledPausedResumedAndPlayed) {
    startLauncher(controller::launcherTypeQuellmar);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "quellmar-launcher"));
    ASSERT_TRUE(waitForValue("typeof TVLauncher", "object"));

    // The sign-in window opens on the identity service's page and closes
    // itself once the account has agreed; the page then shows who it is.
    ASSERT_TRUE(waitForValue(
        "document.getElementById('quellmar-account').dataset.initialUser || ''", "known"));
    click("#quellmar-sign-in");
    ASSERT_TRUE(
        waitForValue("document.getElementById('quellmar-account').dataset.signedIn", "true"));
    EXPECT_EQ(text("#quellmar-gamertag"), "Corin Vale");
    EXPECT_EQ(evaluate("document.getElementById('quellmar-gamerpic').src.indexOf("
                       "'data:image/png;base64,') === 0"),
              "true");
    EXPECT_EQ(text("#quellmar-account-notice"), "");
    snapshot("quellmar-signed-in");
    ASSERT_TRUE(waitForValue("!!document.querySelector('#quellmar-install-quellmar')", "true"));
    EXPECT_EQ(text("#quellmar-state-quellmar"), "Not installed");
    EXPECT_THAT(text("#quellmar-pending-quellmar"), ::testing::StartsWith("A download of "));
    snapshot("quellmar-not-installed");

    click("#quellmar-install-quellmar");
    // The data file stops halfway: the page shows the download part done.
    std::string progress;
    ASSERT_TRUE(waitFor(
        [&] {
            progress = evaluate(kProgress);
            return progress.rfind("Downloading ", 0) == 0 && progress != "Downloading 0";
        },
        "the download's progress"))
        << progress;
    // The bar is the whole installation's progress, the bytes the download's.
    EXPECT_THAT(text("#quellmar-progress-quellmar .progress-label"),
                ::testing::StartsWith("Downloading: overall "));
    EXPECT_THAT(text("#quellmar-downloaded-quellmar"),
                ::testing::MatchesRegex("Downloaded .* of 2\\.0 MB"));
    EXPECT_EQ(evaluate("!!document.querySelector('#quellmar-pending-quellmar')"), "false")
        << "a running download is not also said to be waiting";
    snapshot("quellmar-installing");

    click("#quellmar-pause-quellmar");
    ASSERT_TRUE(
        waitForValue("(function(){var p=document.querySelector('#quellmar-progress-"
                     "quellmar');return p?p.dataset.downloadState:'none';})()",
                     "Paused"));
    EXPECT_TRUE(visible("#quellmar-resume-quellmar"));
    EXPECT_FALSE(visible("#quellmar-pause-quellmar"));
    snapshot("quellmar-paused");

    letTheDownloadGoOn();
    click("#quellmar-resume-quellmar");
    ASSERT_TRUE(waitForValue("document.querySelector('#quellmar-state-quellmar').textContent",
                             "Installed"));
    EXPECT_EQ(evaluate(kProgress), "none");
    EXPECT_EQ(evaluate("document.querySelectorAll('#quellmar-products .error-text').length"), "0");
    snapshot("quellmar-installed");

    // An update too small for a tenth of a megabyte is not shown as "0 MB".
    evaluate(
        "(function(){var p=window.appData.productInfo.products.quellmar;"
        "p.pendingUpdate={changeInBytes:20000,changeInMB:0,isRepair:false};"
        "window.dispatchEvent(new Event('coreEvent.productInfo'));return 'ok';})()");
    EXPECT_EQ(text("#quellmar-pending-quellmar"), "An update of less than 0.1 MB is waiting.");
    snapshot("quellmar-small-update");

    click("#quellmar-play-quellmar");
    ASSERT_TRUE(waitForValue("!!document.querySelector('[data-instance-state=Running]')", "true"));
    // The running game's files are offered for neither repair nor removal.
    EXPECT_EQ(evaluate("document.querySelector('#quellmar-repair-quellmar').disabled"), "true");
    EXPECT_EQ(evaluate("document.querySelector('#quellmar-remove-quellmar').disabled"), "true");
    snapshot("quellmar-playing");
    // The game ends by itself after a few seconds.
    ASSERT_TRUE(waitForValue("!!document.querySelector('[data-instance-state=Running]')", "false"));
    EXPECT_EQ(evaluate("document.querySelectorAll('#quellmar-products .error-text').length"), "0");

    click("#quellmar-sign-out");
    ASSERT_TRUE(
        waitForValue("document.getElementById('quellmar-account').dataset.signedIn", "false"));
    EXPECT_TRUE(visible("#quellmar-sign-in"));
}

}  // namespace
}  // namespace page_test
