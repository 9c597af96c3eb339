/*
 * Starts a real Java game from the loopback service and checks how the launch ended, which
 * requests it made and what progress was shown. Tests call resolve first, so the downloads of
 * version files are over before requests are counted, and then launchAndWait, so the instance has
 * ended when its results are read. ProgressWatch follows the downloads model from before the
 * launch and sorts what it sees by instance id.
 */
#include "tests/launcher/core/game/starter/JavaLaunchFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using model::GameInstanceState;
using starter_test::JavaLaunchTest;

// The progress values the downloads model showed for one instance.
class ProgressWatch {
public:
    ProgressWatch()
        : subscription_(ModelDataStore<model::DownloadQueue>::instance().subscribe(
              [this](const model::DownloadQueue& queue) {
                  std::lock_guard lock(mutex_);
                  for (const auto& [id, download] : queue.pool) {
                      auto& seen = seen_[download.gameInstanceId];
                      // The model is delivered whole, so a value can turn up again without having
                      // changed. Only changes are kept: 0.5, 0.5, 0.75 is stored as 0.5, 0.75.
                      if (seen.empty() || seen.back() != download.progress) {
                          seen.push_back(download.progress);
                      }
                      states_[download.gameInstanceId] = download.state;
                  }
              })) {}

    std::vector<double> progress(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock. An id that was never seen gives an empty list.
        return seen_[id];
    }
    model::DownloadState state(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        return states_[id];
    }

private:
    std::mutex mutex_;
    std::map<std::uint32_t, std::vector<double>> seen_;
    std::map<std::uint32_t, model::DownloadState> states_;
    // Must stay the last member. The callback uses the mutex and both maps, so they have to exist
    // before the subscription begins and outlast it.
    Subscription subscription_;
};

TEST_F(JavaLaunchTest, InstallsEverythingStartsTheGameAndAsksForNothingTheSecondTime) {
    ProgressWatch progress;
    const auto launch = resolve();
    const std::size_t beforeFirst = service.requests().size();

    const auto first = launchAndWait(launch);
    auto instance = watch.instance(first);
    ASSERT_TRUE(instance);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(instance->errors.empty()) << instance->errors.front().toString();
    EXPECT_EQ(instance->state, GameInstanceState::Ended);
    // The whole history is compared, so a state that is skipped, repeated or out of order fails
    // too.
    EXPECT_EQ(watch.history(first), (std::vector<GameInstanceState>{
                                        GameInstanceState::Waiting, GameInstanceState::Downloading,
                                        GameInstanceState::Running, GameInstanceState::Ended}));
    // Jar, library, natives, log configuration, index and three objects.
    EXPECT_EQ(service.requests().size() - beforeFirst, 8u);
    const auto values = progress.progress(first);
    ASSERT_FALSE(values.empty());
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(progress.state(first), model::DownloadState::Succeeded);
    // The launch is for B, but the version it inherits from has to be installed as well.
    EXPECT_EQ(readInstalled("A").empty(), false);
    // The natives folder of the launch went with the game.
    std::error_code ec;
    // With the error code a missing bin folder gives an empty range instead of an exception, so no
    // folder at all and an empty one both count as zero.
    std::size_t nativesFolders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(workFolder_ / "bin", ec)) {
        (void)entry;
        ++nativesFolders;
    }
    EXPECT_EQ(nativesFolders, 0u);

    const std::size_t beforeSecond = service.requests().size();
    const auto second = launchAndWait(launch);
    EXPECT_EQ(watch.instance(second)->state, GameInstanceState::Ended);
    // An unchanged count means that the files on disk were accepted without asking the service
    // again.
    EXPECT_EQ(service.requests().size(), beforeSecond);
    EXPECT_DOUBLE_EQ(progress.progress(second).back(), 1.0);
}

TEST_F(JavaLaunchTest, ACorruptedFileIsFetchedAgain) {
    const auto launch = resolve();
    ASSERT_EQ(watch.instance(launchAndWait(launch))->state, GameInstanceState::Ended);

    const auto library = workFolder_ / "libraries/test/launch/launchlib/1.0/launchlib-1.0.jar";
    const std::string good = starter_test::readBytes(library.string());
    std::string bad = good;
    // Inverting one byte in the middle keeps the size, so only a look at the content can reveal
    // the damage.
    bad[bad.size() / 2] = static_cast<char>(~bad[bad.size() / 2]);
    // The unnamed stream closes at the end of this statement, so the damaged bytes are written out
    // before the next launch reads them.
    std::ofstream(library, std::ios::binary | std::ios::trunc) << bad;

    const std::size_t before = service.requestCount("/files/launchlib-1.0.jar");
    EXPECT_EQ(watch.instance(launchAndWait(launch))->state, GameInstanceState::Ended);
    // Exactly one more request: the damaged library is fetched once, not repeatedly.
    EXPECT_EQ(service.requestCount("/files/launchlib-1.0.jar"), before + 1);
    EXPECT_EQ(starter_test::readBytes(library.string()), good);
}

TEST_F(JavaLaunchTest, AMissingJavaRuntimeIsALaunchError) {
    // Only the path of the runtime is wrong; the version files still download normally in resolve.
    const auto launch = resolve("/nonexistent/java/bin/java");
    const auto id = launchAndWait(launch);
    const auto instance = watch.instance(id);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->state, GameInstanceState::LaunchFailed);
    ASSERT_EQ(instance->errors.size(), 1u);
    EXPECT_EQ(instance->errors[0].error, model::LaunchErrors::JAVA_MISSING);
}

}  // namespace
