/*
 * Checks the list of library credits: how JSON texts merge into it, how it is written back, and
 * what the list shared by the process holds, along with the values of the build. Texts reach a
 * local list through addJson and the shared one, behind Credits::instance(), through addCredits; a
 * pair of name and version that is already there is not added again. The shared list lasts as long
 * as the test process, and AddCreditsGrowsTheProcessList leaves an entry in it, so the tests that
 * compare its exact names or size have to run before that one, as they do in file order.
 */
#include "common/src/utils/buildinfo/Credits.h"
#include "common/src/reflection/Json.h"
#include "common/src/utils/buildinfo/BuildInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::Field;

std::vector<std::string> names(const Credits& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.libraries) {
        out.push_back(entry.name);
    }
    return out;
}

std::string written(const Credits& list) {
    return reflection::writeJsonText(reflection::toJson(list));
}

TEST(Credits, ProcessListHoldsTheCommonLibrariesOnce) {
    EXPECT_THAT(names(Credits::instance()),
                ElementsAre("libcurl", "zlib", "OpenSSL", "cxxopts", "Date", "JsonCpp", "libsodium",
                            "LZMA SDK", "UTF8-CPP"))
        << "the network list adds nothing";
    for (const auto& entry : Credits::instance().libraries) {
        EXPECT_NE(entry.version, "") << entry.name;
        EXPECT_TRUE(entry.url.starts_with("https://")) << entry.name;
        EXPECT_FALSE(entry.license.empty()) << entry.name;
    }
}

TEST(Credits, InstanceIsOneListMadeFromTheCoreLibraries) {
    EXPECT_EQ(&Credits::instance(), &Credits::instance());
    Credits core = Credits::addCoreLibraries();
    Credits common;
    common.addJson(buildinfo::commonLibrariesJson());
    // Core is the common text and nothing more, in the same order, so a library added to one side
    // alone fails here.
    EXPECT_EQ(core.libraries, common.libraries);
    // Has to stop the test when it fails: std::equal below takes no end for the second range and
    // would read past a shorter instance list.
    ASSERT_GE(Credits::instance().libraries.size(), core.libraries.size());
    EXPECT_TRUE(std::equal(core.libraries.begin(), core.libraries.end(),
                           Credits::instance().libraries.begin()));
}

TEST(Credits, FirstUseFromManyThreadsMakesOneList) {
    constexpr int threadCount = 8;
    // Holds the eight threads until the last has arrived, so that their calls of instance() fall
    // as close together as possible.
    std::latch start(threadCount);
    // Sized before the threads start: each thread writes its own element and the vector does not
    // reallocate, so no lock is needed.
    std::vector<const Credits*> seen(threadCount);
    std::vector<std::size_t> sizes(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = &Credits::instance();
            sizes[i] = seen[i]->libraries.size();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(sizes[i], Credits::addCoreLibraries().libraries.size());
    }
}

TEST(Credits, BuiltInListsReadBackAsTheyWereWritten) {
    for (const std::string* text :
         {&buildinfo::commonLibrariesJson(), &buildinfo::networkLibrariesJson(),
          &buildinfo::launcherLibrariesJson()}) {
        reflection::ErrorContext context(std::string("built-in"));
        Credits list;
        reflection::readJsonText(list, *text, context);
        EXPECT_TRUE(context.errors().empty());
        EXPECT_FALSE(list.libraries.empty());
        // Compares the text exactly, so a built-in list must be stored in the very layout, member
        // order and indentation that the writer produces.
        EXPECT_EQ(written(list), *text);
    }
}

TEST(Credits, LauncherListMergesOnce) {
    Credits list;
    list.addJson(buildinfo::commonLibrariesJson());
    std::size_t common = list.libraries.size();
    list.addJson(buildinfo::launcherLibrariesJson());
    std::size_t withLauncher = list.libraries.size();
    list.addJson(buildinfo::launcherLibrariesJson());
    // A lower bound, so the launcher list may grow; the second merge of the same text must then
    // leave the size where it was.
    EXPECT_GE(withLauncher, common + 3);
    EXPECT_EQ(list.libraries.size(), withLauncher);
    EXPECT_THAT(list.libraries.back(), Field(&CreditsLibrary::name, "TinyXML-2"));
}

TEST(Credits, PairsOfNameAndVersionDecide) {
    Credits list;
    list.addJson(
        R"({"libraries": [{"name": "zlib", "version": "1.2.11", "url": "a", "license": "x"}]})");
    // Of these three, the first repeats a stored pair and is dropped with its other url and
    // license; a new version and a name in other case count as new. One entry plus two makes
    // three.
    list.addJson(
        R"({"libraries": [{"name": "zlib", "version": "1.2.11", "url": "b", "license": "y"},
                                   {"name": "zlib", "version": "1.2.12"},
                                   {"name": "ZLIB", "version": "1.2.11"}]})");
    ASSERT_EQ(list.libraries.size(), 3u);
    EXPECT_EQ(list.libraries[0], (CreditsLibrary{{}, "zlib", "1.2.11", "a", "x"}));
    EXPECT_EQ(list.libraries[1], (CreditsLibrary{{}, "zlib", "1.2.12", "", ""}));
    EXPECT_EQ(list.libraries[2].name, "ZLIB");
}

TEST(Credits, RepeatsWithinOneTextAreAddedOnce) {
    Credits list;
    list.addJson(R"({"libraries": [{"name": "a", "version": "1", "url": "first"},
                                   {"name": "a", "version": "1", "url": "second"}]})");
    ASSERT_EQ(list.libraries.size(), 1u);
    // The first of two equal pairs wins, url included, also when both stand in the same text.
    EXPECT_EQ(list.libraries[0].url, "first");
}

TEST(Credits, UnreadableTextsAddNothing) {
    Credits list;
    // Covers an empty text, one that is no JSON, a wrong root, an object in place of the array,
    // and repeated keys, which are refused even where both values are the same empty array.
    for (const char* text : {"", "not json", "[]", R"({"libraries": {"name": "x"}})",
                             R"({"a": 1, "a": 2})", R"({"libraries": [], "libraries": []})"}) {
        list.addJson(text);
    }
    EXPECT_TRUE(list.libraries.empty());
    EXPECT_EQ(written(list), "{\n\t\"libraries\" : []\n}");
}

TEST(Credits, EntriesKeepWhatTheReaderCouldRead) {
    Credits list;
    // Three elements give two entries: the number 2 is no string, so version stays empty, while 1
    // and "two" both read as an entry with empty name and version, and the second of these is a
    // repeat.
    list.addJson(R"({"libraries": [{"name": "a", "version": 2, "url": "u"}, 1, "two"],
                     "other": true})");
    // A member of the wrong type stays empty; an element that is no object
    // reads as an empty entry, merged like any other pair.
    ASSERT_EQ(list.libraries.size(), 2u);
    EXPECT_EQ(list.libraries[0], (CreditsLibrary{{}, "a", "", "u", ""}));
    EXPECT_EQ(list.libraries[1], CreditsLibrary{});
}

TEST(Credits, AddCreditsGrowsTheProcessList) {
    // Measured against the size found here, since the list is shared; the added entry stays in it
    // for the rest of the process.
    std::size_t before = Credits::instance().libraries.size();
    addCredits(R"({"libraries": [{"name": "bootstrap-only", "version": "1"}]})");
    addCredits(R"({"libraries": [{"name": "bootstrap-only", "version": "1"}]})");
    ASSERT_EQ(Credits::instance().libraries.size(), before + 1);
    EXPECT_EQ(Credits::instance().libraries.back().name, "bootstrap-only");
}

TEST(BuildInfo, ValuesOfThisBuild) {
    const auto& info = buildinfo::buildInfo();
    EXPECT_EQ(info.version, "2.1.13827");
    EXPECT_EQ(info.buildTime, "2020-04-09T06:21:55Z");
    // regex_match has to cover the whole string, so this asks for exactly 40 lower-case
    // hexadecimal digits.
    EXPECT_TRUE(std::regex_match(info.commit, std::regex("[0-9a-f]{40}"))) << info.commit;
    EXPECT_EQ(info.supportUrl, "");
    EXPECT_EQ(info.gameProductId, "tarvelund");
    EXPECT_EQ(info.quellmarProductId, "tarvelund_quellmar");
    EXPECT_TRUE(std::regex_match(info.productsManifestUrl,
                                 std::regex(R"(https://[a-z0-9.-]+/v1/products)")))
        << info.productsManifestUrl;
    EXPECT_EQ(&buildinfo::buildInfo(), &info);
}

}  // namespace
