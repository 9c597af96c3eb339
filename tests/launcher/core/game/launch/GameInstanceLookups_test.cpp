/*
 * Checks the lookups over a list of game instances, the progress records in the download queue and
 * the text form of log entries. Instances are found by id or by product id, and the first match in
 * list order wins. Instance ids come from one counter shared by the whole process, so the expected
 * numbers depend on nothing else having drawn one earlier. Download progress is tied to an
 * instance through its download id, which is the key in the queue's pool.
 */
#include "launcher/core/game/launch/GameInstanceLookups.h"

#include "launcher/core/game/launch/LogEntry.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using model::GameInstance;
using model::GameInstances;
using model::GameInstanceState;
namespace lookups = model::game_instances;

// Sets the id directly and does not touch the shared counter.
GameInstance instance(std::uint32_t id, std::optional<std::string> productId) {
    GameInstance result;
    result.id = id;
    result.productId = std::move(productId);
    return result;
}

// The only test of this program that draws instance ids.
TEST(GameInstanceLookupsTest, IdsStartAtOneAndAreShared) {
    // The hand-made id 100 does not move the counter, so the first draw is 1 and the first added
    // instance gets 2. Adding a product that is already listed changes nothing and draws no id.
    GameInstances record;
    record.instances.push_back(instance(100, "tarvelund-java"));
    EXPECT_EQ(lookups::nextInstanceId(), 1u);
    lookups::addProductInstance(record, "quellmar");
    lookups::addProductInstance(record, "quellmar");
    ASSERT_EQ(record.instances.size(), 2u);
    EXPECT_EQ(record.instances[1].id, 2u);
    EXPECT_EQ(record.instances[1].state, GameInstanceState::Waiting);
    lookups::addProductInstance(record, "tarvelund-java");
    EXPECT_EQ(record.instances.size(), 2u);

    std::vector<std::uint32_t> drawn(400);
    std::vector<std::thread> threads;
    // Each thread writes its own block of 100 slots, for example 200 to 299 for t = 2, so the
    // vector needs no lock and only the counter is contended.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < 100; ++i) {
                drawn[t * 100 + i] = lookups::nextInstanceId();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<std::uint32_t>(drawn.begin(), drawn.end()).size(), drawn.size());
    // Ids 1 and 2 were taken before the threads drew 3 to 402, so the next is 403. A lost or
    // repeated draw would change this number.
    EXPECT_EQ(lookups::nextInstanceId(), 403u);
}

TEST(GameInstanceLookupsTest, FindsAndRemovesInListOrder) {
    GameInstances record;
    record.instances = {instance(1, std::nullopt), instance(2, "tarvelund-java"),
                        instance(3, "tarvelund-java"), instance(4, "quellmar")};
    // The result points into the record's own vector, so adding or removing instances can
    // invalidate it.
    EXPECT_EQ(lookups::findById(record, 3), &record.instances[2]);
    EXPECT_EQ(lookups::findById(record, 9), nullptr);
    EXPECT_EQ(lookups::findByProductId(record, "tarvelund-java"), &record.instances[1]);
    EXPECT_EQ(lookups::findByProductId(record, "Quellmar"), nullptr);
    EXPECT_EQ(lookups::productIdOf(record, 2), "tarvelund-java");
    // An instance without a product and an unknown id both give the empty string, so callers
    // cannot tell them apart by this result.
    EXPECT_EQ(lookups::productIdOf(record, 1), "");
    EXPECT_EQ(lookups::productIdOf(record, 9), "");
    EXPECT_TRUE(lookups::setStateByProductId(record, "quellmar", GameInstanceState::Running));
    EXPECT_EQ(record.instances[3].state, GameInstanceState::Running);
    EXPECT_FALSE(lookups::setStateByProductId(record, "none", GameInstanceState::Running));

    // Only the first match goes: of ids 2 and 3, which share the product, 3 stays and moves to
    // index 1.
    EXPECT_TRUE(lookups::removeByProductId(record, "tarvelund-java"));
    ASSERT_EQ(record.instances.size(), 3u);
    EXPECT_EQ(record.instances[1].id, 3u);
    EXPECT_TRUE(lookups::removeById(record, 1));
    EXPECT_FALSE(lookups::removeById(record, 1));
    EXPECT_EQ(record.instances.front().id, 3u);
}

TEST(GameInstanceLookupsTest, DownloadProgress) {
    model::DownloadQueue queue;
    GameInstance noDownload = instance(5, "p");
    // A missing download id or a null instance is ignored and creates no pool entry.
    model::download_queue::updateProgress(queue, &noDownload, model::DownloadState::Downloading,
                                          0.5, 1, 2);
    model::download_queue::updateProgress(queue, nullptr, model::DownloadState::Downloading, 0.5, 1,
                                          2);
    EXPECT_TRUE(queue.pool.empty());

    GameInstance withDownload = instance(6, "p");
    withDownload.downloadId = "d1";
    model::download_queue::updateProgress(queue, &withDownload, model::DownloadState::Downloading,
                                          0.25, 10, 40);
    const auto& download = queue.pool.at("d1");
    // The entry is created under the key "d1", but its own id field stays empty, so look entries
    // up by key.
    EXPECT_EQ(download.id, "");
    EXPECT_EQ(download.state, model::DownloadState::Downloading);
    EXPECT_EQ(download.progress, 0.25);
    EXPECT_EQ(download.currentBytes, "10");
    EXPECT_EQ(download.totalBytes, "40");
    EXPECT_EQ(model::download_queue::gameInstanceIdOf(queue, "d1"), 6u);
    EXPECT_FALSE(model::download_queue::gameInstanceIdOf(queue, "d2"));
}

TEST(LogEntryTest, TextFormAndTimestamps) {
    const LogEntry starting(LogEntry::Level::Info, "Starting!");
    EXPECT_EQ(starting.toString(), "Launcher/launcher (main) Info Starting!");
    const LogEntry odd(LogEntry::Source::Game, static_cast<LogEntry::Level>(7), "net.Game",
                       "Render thread", "hello", LogEntry::timestampFromMilliseconds(1000));
    EXPECT_EQ(odd.toString(), "Game/net.Game (Render thread) INVALID hello");
    // Timestamps count in steps of 100 nanoseconds: 1000 ms times 10,000 gives 10,000,000.
    EXPECT_EQ(odd.timestamp.time_since_epoch().count(), 10000000);
    EXPECT_STREQ(sourceName(static_cast<LogEntry::Source>(2)), "INVALID");
}

}  // namespace
