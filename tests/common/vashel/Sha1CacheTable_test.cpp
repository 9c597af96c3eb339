/*
 * Exercises a table from key text to digest and write time through growth, erasure and grouped
 * lookup. keyOf() and digestOf() derive both texts from a number, so a test can recompute what any
 * entry should hold instead of keeping a second copy. Lookups hand out pointers and views into the
 * table, and the tests pin down which of these stay readable and when a null comes back.
 */
#include "common/src/vashel/Sha1CacheTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vashel::Sha1CacheTable;

std::string keyOf(int i) {
    // The folder repeats every 13 numbers but the file name carries the whole number, so keys
    // share a long beginning and still differ.
    return "///home/user/games/component/folder" + std::to_string(i % 13) + "/file" +
           std::to_string(i);
}

std::string digestOf(int i) {
    return std::string(40, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

TEST(Sha1CacheTable, GrowsWithoutLosingKeysOrMovingTheirTexts) {
    Sha1CacheTable table;
    table.assign(keyOf(0), digestOf(0), 0);
    // Taken while the table holds one entry, so the 4999 later insertions put this view to the
    // test.
    const std::string_view early = table.find(keyOf(0))->sha1;
    for (int i = 1; i < 5000; ++i) {
        table.assign(keyOf(i), digestOf(i), i);
    }
    EXPECT_EQ(table.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        const Sha1CacheTable::Value* value = table.find(keyOf(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->sha1, digestOf(i));
        EXPECT_EQ(value->lastWriteTime, i);
    }
    EXPECT_EQ(table.find(keyOf(5000)), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    // A view given out earlier still reads the same text.
    EXPECT_EQ(early, digestOf(0));
}

TEST(Sha1CacheTable, ErasedKeysAreAbsentUntilAssignedAgain) {
    Sha1CacheTable table;
    EXPECT_FALSE(table.erase("missing"));
    table.assign("a", "first", 1);
    table.assign("b", "second", 2);
    EXPECT_TRUE(table.erase("a"));
    EXPECT_FALSE(table.erase("a"));
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_EQ(table.size(), 1u);
    table.assign("a", "again", 3);
    ASSERT_NE(table.find("a"), nullptr);
    EXPECT_EQ(table.find("a")->sha1, "again");
    EXPECT_EQ(table.size(), 2u);
    // A later value replaces the earlier one.
    table.assign("b", "replaced", 4);
    EXPECT_EQ(table.find("b")->sha1, "replaced");
    EXPECT_EQ(table.find("b")->lastWriteTime, 4);
    std::vector<std::string> seen;
    table.forEach(
        [&](std::string_view key, const Sha1CacheTable::Value&) { seen.emplace_back(key); });
    // "a" comes first although it was assigned again after "b", and it is visited once despite the
    // erasure.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find("b"), nullptr);
}

TEST(Sha1CacheTable, FindingManyAnswersAsFindingEach) {
    Sha1CacheTable empty;
    const std::string_view nothing[] = {"a"};
    // A non-null filler that is never dereferenced: the null seen afterwards must have been
    // written by findMany.
    const Sha1CacheTable::Value* none[] = {reinterpret_cast<const Sha1CacheTable::Value*>(1)};
    empty.findMany(nothing, none);
    EXPECT_EQ(none[0], nullptr);

    Sha1CacheTable table;
    // Only even numbers are stored, so every odd key is absent.
    for (int i = 0; i < 200; i += 2) {
        table.assign(keyOf(i), digestOf(i), i);
    }
    table.erase(keyOf(10));
    // More keys than one group of lookups, present, absent and erased mixed.
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) {
        texts.push_back(keyOf(i));
    }
    // The views refer to the strings in texts, so they are made after the last push_back, which
    // could have moved them.
    const std::vector<std::string_view> keys(texts.begin(), texts.end());
    std::vector<const Sha1CacheTable::Value*> values(keys.size());
    table.findMany(keys, values);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Comparing addresses, not contents, shows that both lookups reach the same stored entry.
        EXPECT_EQ(values[i], table.find(keys[i])) << keys[i];
    }
    EXPECT_EQ(values[10], nullptr);
    EXPECT_NE(values[12], nullptr);
    EXPECT_EQ(values[13], nullptr);
}

}  // namespace
