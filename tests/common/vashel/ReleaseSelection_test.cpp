/*
 * Checks which manifest entry a rollout strategy picks, how a manifest address is rebuilt for a
 * channel, and how strategy names convert. The selection cases share one table: releases() turns
 * group and progress pairs into entries named by position, chosen() reduces the returned pointer
 * to such a name, and a loop compares it with the expected one. A case thus states its answer as
 * an index, "v2" being the third entry.
 */
#include "common/src/vashel/ReleaseSelection.h"

#include "common/src/vashel/Sha1.h"

#include <gtest/gtest.h>

namespace {

using vashel::ManifestEntry;
using vashel::select_release;
using vashel::SelectionStrategy;

std::vector<ManifestEntry> releases(
    std::initializer_list<std::pair<std::uint32_t, std::int32_t>> rollout) {
    std::vector<ManifestEntry> list;
    for (auto [group, progress] : rollout) {
        ManifestEntry entry;
        entry.availability = {group, progress};
        // The size is read before the push, so names count from v0 and match the entry's index.
        entry.version.name = "v" + std::to_string(list.size());
        list.push_back(entry);
    }
    return list;
}

std::string chosen(const std::vector<ManifestEntry>& list, SelectionStrategy strategy,
                   std::uint32_t bucket = 0) {
    const ManifestEntry* entry = select_release(list, strategy, bucket);
    if (!entry) {
        return "none";
    }
    // The result has to point into the caller's list, not at a copy, so it is usable only while
    // that list lives unchanged.
    EXPECT_GE(entry, list.data());
    EXPECT_LT(entry, list.data() + list.size());
    return entry->version.name;
}

TEST(ReleaseSelection, ChoosesByStrategyRolloutAndBucket) {
    using S = SelectionStrategy;
    struct Case {
        const char* name;
        std::vector<ManifestEntry> list;
        SelectionStrategy strategy;
        std::uint32_t bucket;
        const char* expected;
    };
    // The experiment rows agree with (group xor bucket) % 100 < progress. Group 5 with bucket 0
    // gives 5, which is below 6 but not below 5; bucket 1 gives 5 xor 1 = 4, which is below 5.
    // 0xffffffff is 4294967295, whose remainder 95 is below 96.
    const Case cases[] = {
        {"stable takes the first fully released", releases({{0, 0}, {0, 50}, {0, 100}}),
         S::STABLE_VERSIONS, 0, "v2"},
        {"stable falls back to the last", releases({{0, 0}, {0, 50}, {0, 80}}), S::STABLE_VERSIONS,
         0, "v2"},
        {"stable accepts progress above 100", releases({{0, 40}, {0, 150}, {0, 100}}),
         S::STABLE_VERSIONS, 0, "v1"},
        {"negative progress counts as released", releases({{0, -1}, {0, 100}}), S::STABLE_VERSIONS,
         0, "v0"},
        {"snapshots take the first", releases({{0, 0}, {0, 100}}), S::SNAPSHOTS, 0, "v0"},
        {"experiment: group 5 progress 6 admits bucket 0", releases({{5, 6}, {0, 100}}),
         S::CONTROLLED_EXPERIMENT, 0, "v0"},
        {"experiment: group 5 progress 5 refuses bucket 0", releases({{5, 5}, {0, 100}}),
         S::CONTROLLED_EXPERIMENT, 0, "v1"},
        {"experiment: bucket shifts the window", releases({{5, 5}, {0, 100}}),
         S::CONTROLLED_EXPERIMENT, 1, "v0"},
        {"experiment: progress 0 never qualifies", releases({{0, 0}, {0, 100}}),
         S::CONTROLLED_EXPERIMENT, 0, "v1"},
        {"experiment: large xor taken modulo 100", releases({{0xffffffffu, 96}, {0, 100}}),
         S::CONTROLLED_EXPERIMENT, 0, "v0"},
        {"unknown strategy works like the experiment", releases({{5, 6}, {0, 100}}),
         static_cast<S>(7), 0, "v0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosen(c.list, c.strategy, c.bucket), c.expected);
    }
    for (S strategy : {S::STABLE_VERSIONS, S::SNAPSHOTS, S::CONTROLLED_EXPERIMENT}) {
        // With no entries there is not even a last one to fall back on, so the pointer is null.
        EXPECT_EQ(chosen({}, strategy), "none");
    }
}

TEST(ReleaseSelection, ManifestAddressForAChannel) {
    const std::string hash(40, 'f');
    const std::string address =
        "https://content.example/v1/products/launcher/" + hash + "/windows-x86.json";
    // The segment before the file name is replaced by the SHA-1 of product, platform and channel
    // joined with underscores.
    EXPECT_EQ(vashel::product_manifest_url("launcher", address, "beta"),
              "https://content.example/v1/products/launcher/" +
                  vashel::sha1Hex("launcher_windows-x86_beta") + "/windows-x86.json");
    // The replaced segment need not look like a digest, and ".json" is added where the address
    // lacks it.
    EXPECT_EQ(vashel::product_manifest_url("p", "https://h.example/v1/products/p/*/linux", "c"),
              "https://h.example/v1/products/p/" + vashel::sha1Hex("p_linux_c") + "/linux.json");
}

TEST(ReleaseSelection, StrategyNames) {
    EXPECT_EQ(vashel::selectionStrategyFromString("snapshots"), SelectionStrategy::SNAPSHOTS);
    EXPECT_EQ(vashel::toString(SelectionStrategy::CONTROLLED_EXPERIMENT), "CONTROLLED_EXPERIMENT");
    EXPECT_FALSE(vashel::selectionStrategyFromString("nightly"));
}

}  // namespace
