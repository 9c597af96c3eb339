/*
 * Checks the NoticeList in buildinfo, which merges library notices from JSON texts by name and
 * version and writes them back as JSON, and the values of the build. Most tests fill a list of
 * their own through addJson; the others look at NoticeList::instance(), which
 * buildinfo::addCredits extends. That list is shared by the whole process, so the test of its
 * exact names has to run before the one that adds an entry.
 */
#include "common/src/utils/buildinfo/Notices.h"
#include "common/src/utils/buildinfo/BuildInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

using buildinfo::NoticeEntry;
using buildinfo::NoticeList;
using ::testing::ElementsAre;
using ::testing::Field;

std::vector<std::string> names(const NoticeList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.libraries()) {
        out.push_back(entry.name);
    }
    return out;
}

TEST(Notices, ProcessListHoldsTheCommonLibrariesOnce) {
    // The order counts as well: ElementsAre wants exactly these nine names in this sequence.
    EXPECT_THAT(names(NoticeList::instance()),
                ElementsAre("libcurl", "zlib", "OpenSSL", "cxxopts", "Date", "JsonCpp", "libsodium",
                            "LZMA SDK", "UTF8-CPP"))
        << "the network list adds nothing";
    for (const auto& entry : NoticeList::instance().libraries()) {
        EXPECT_NE(entry.version, "") << entry.name;
        EXPECT_TRUE(entry.url.starts_with("https://")) << entry.name;
        EXPECT_FALSE(entry.license.empty()) << entry.name;
    }
}

TEST(Notices, LauncherListMergesOnce) {
    NoticeList list;
    list.addJson(buildinfo::commonLibrariesJson());
    std::size_t common = list.libraries().size();
    // The launcher text is merged twice: the first time must add three entries or more, the second
    // none, because its pairs are all present by then.
    list.addJson(buildinfo::launcherLibrariesJson());
    std::size_t withLauncher = list.libraries().size();
    list.addJson(buildinfo::launcherLibrariesJson());
    EXPECT_GE(withLauncher, common + 3);
    EXPECT_EQ(list.libraries().size(), withLauncher);
    // New entries go to the end, so the last one of the launcher text closes the list.
    EXPECT_THAT(list.libraries().back(), Field(&NoticeEntry::name, "TinyXML-2"));
}

TEST(Notices, PairsOfNameAndVersionDecide) {
    NoticeList list;
    list.addJson(
        R"({"libraries": [{"name": "zlib", "version": "1.2.11", "url": "a", "license": "x"}]})");
    list.addJson(
        R"({"libraries": [{"name": "zlib", "version": "1.2.11", "url": "b", "license": "y"},
                                   {"name": "zlib", "version": "1.2.12"},
                                   {"name": "ZLIB", "version": "1.2.11"}]})");
    // Holds three entries: the stored zlib 1.2.11 keeps url "a" and license "x" against the later
    // "b" and "y", while version 1.2.12 and the upper-case name are pairs of their own.
    auto entries = list.libraries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (NoticeEntry{"zlib", "1.2.11", "a", "x"}));
    EXPECT_EQ(entries[1], (NoticeEntry{"zlib", "1.2.12", "", ""}));
    EXPECT_EQ(entries[2].name, "ZLIB");
}

TEST(Notices, UnreadableTextsAddNothing) {
    NoticeList list;
    // Array elements that are no objects are dropped here, whereas the Credits list turns them
    // into an empty entry.
    for (const char* text : {"", "not json", "[]", R"({"libraries": {"name": "x"}})",
                             R"({"libraries": [1, "two"]})", R"({"a": 1, "a": 2})"}) {
        list.addJson(text);
    }
    EXPECT_TRUE(list.libraries().empty());
    // A list without entries still writes its "libraries" member, as an empty array.
    EXPECT_EQ(list.toJson(), "{\n\t\"libraries\" : []\n}");
}

TEST(Notices, AddCreditsGrowsTheProcessList) {
    std::size_t before = NoticeList::instance().libraries().size();
    buildinfo::addCredits(R"({"libraries": [{"name": "bootstrap-only", "version": "1"}]})");
    buildinfo::addCredits(R"({"libraries": [{"name": "bootstrap-only", "version": "1"}]})");
    // Two calls with the same pair add one entry, which stays in the shared list after this test.
    EXPECT_EQ(NoticeList::instance().libraries().size(), before + 1);
}

TEST(BuildInfo, ValuesOfThisBuild) {
    const auto& info = buildinfo::buildInfo();
    EXPECT_EQ(info.version, "2.1.13827");
    EXPECT_EQ(info.buildTime, "2020-04-09T06:21:55Z");
    EXPECT_TRUE(std::regex_match(info.commit, std::regex("[0-9a-f]{40}"))) << info.commit;
    EXPECT_EQ(info.supportUrl, "");
    EXPECT_EQ(info.gameProductId, "tarvelund");
    EXPECT_EQ(info.quellmarProductId, "tarvelund_quellmar");
    EXPECT_TRUE(std::regex_match(info.productsManifestUrl,
                                 std::regex(R"(https://[a-z0-9.-]+/v1/products)")))
        << info.productsManifestUrl;
    // Repeated calls hand out the same object, so a reference to it can be kept.
    EXPECT_EQ(&buildinfo::buildInfo(), &info);
}

}  // namespace
