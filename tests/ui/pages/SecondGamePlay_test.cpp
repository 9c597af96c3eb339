// The second game installed through its page with the download's progress
// in view, paused and resumed there, then played.
#include "tests/ui/pages/PageFixture.h"

#include <gmock/gmock.h>

#include "launcher/core/controller/LauncherType.h"

namespace page_test {
namespace {

const char* kProgress =
    "(function(){var p=document.querySelector('#quellmar-progress-quellmar');"
    "if(!p)return 'none';var bar=p.querySelector('[data-percent]');"
    "return p.dataset.downloadState+' '+(bar?bar.dataset.percent:'?');})()";

TEST_F(PageTest, TheSecondGameIsInstalledWithProgressPausedResumedAndPlayed) {
    startLauncher(controller::launcherTypeQuellmar);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "quellmar-launcher"));
    ASSERT_TRUE(waitForValue("typeof TVLauncher", "object"));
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

    click("#quellmar-play-quellmar");
    ASSERT_TRUE(waitForValue("!!document.querySelector('[data-instance-state=Running]')", "true"));
    snapshot("quellmar-playing");
    // The game ends by itself after a few seconds.
    ASSERT_TRUE(waitForValue("!!document.querySelector('[data-instance-state=Running]')", "false"));
    EXPECT_EQ(evaluate("document.querySelectorAll('#quellmar-products .error-text').length"), "0");
}

}  // namespace
}  // namespace page_test
