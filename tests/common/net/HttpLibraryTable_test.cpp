/*
 * Checks the process-wide table through which the net code reaches libcurl: repeated starts
 * succeed, the wrappers refuse with fixed values while the marker is not the filled one, and a
 * failed initialisation can be followed by a good one. Since the tests share that table, the
 * second puts its marker back and the third works in a process of its own.
 */
#include "common/src/net/HttpLibraryTable.h"
#include "common/src/net/InitNetworking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace vantor::net;

TEST(HttpLibraryTable, StartsOnceAndFillsEverySlot) {
    EXPECT_TRUE(initNetworking());
    EXPECT_TRUE(initNetworking());
    HttpLibraryTable& table = httpLibraryTable();
    EXPECT_EQ(table.marker.load(), HttpLibraryTable::filledMarker);
    EXPECT_NE(table.easySetopt, nullptr);
    EXPECT_NE(table.multiWait, nullptr);
    EXPECT_NE(table.multiPoll, nullptr);
    EXPECT_NE(table.multiWakeup, nullptr);
    EXPECT_NE(table.slistFreeAll, nullptr);

    CURL* easy = http::easyInit();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(http::setLong(easy, CURLOPT_VERBOSE, 0L), CURLE_OK);
    http::easyCleanup(easy);
}

TEST(HttpLibraryTable, AnEmptyTableAnswersWithFixedFailures) {
    ASSERT_TRUE(initNetworking());
    HttpLibraryTable& table = httpLibraryTable();
    // Only the marker is cleared; the pointers stay, so storing the filled marker at the end is
    // enough to restore the table. The checks between are EXPECTs, so a failed one still reaches
    // that line.
    table.marker.store(0);

    // 7 is none of the expected answers, so a wrapper that leaves its output untouched is noticed.
    int running = 7;
    int descriptors = 7;
    int remaining = 7;
    EXPECT_EQ(http::easyInit(), nullptr);
    EXPECT_EQ(http::multiInit(), nullptr);
    EXPECT_EQ(http::slistAppend(nullptr, "a:b"), nullptr);
    EXPECT_EQ(http::setLong(nullptr, CURLOPT_VERBOSE, 1L), CURLE_FAILED_INIT);
    long code = 0;
    EXPECT_EQ(http::getLong(nullptr, CURLINFO_RESPONSE_CODE, &code), CURLE_FAILED_INIT);
    EXPECT_EQ(http::multiAddHandle(nullptr, nullptr), CURLM_BAD_HANDLE);
    EXPECT_EQ(http::multiRemoveHandle(nullptr, nullptr), CURLM_BAD_HANDLE);
    EXPECT_EQ(http::multiCleanup(nullptr), CURLM_BAD_HANDLE);
    EXPECT_EQ(http::multiPerform(nullptr, &running), CURLM_BAD_HANDLE);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(http::multiWait(nullptr, 10, &descriptors), CURLM_BAD_HANDLE);
    EXPECT_EQ(descriptors, -1);
    descriptors = 7;
    EXPECT_EQ(http::multiPoll(nullptr, 10, &descriptors), CURLM_BAD_HANDLE);
    EXPECT_EQ(descriptors, -1);
    EXPECT_EQ(http::multiWakeup(nullptr), CURLM_BAD_HANDLE);
    EXPECT_EQ(http::multiInfoRead(nullptr, &remaining), nullptr);
    EXPECT_EQ(remaining, 0);
    http::easyCleanup(nullptr);
    http::slistFreeAll(nullptr);

    table.marker.store(HttpLibraryTable::filledMarker);
}

namespace {

std::atomic<int> failedInits{0};

CURLcode failingInit(long) {
    ++failedInits;
    return CURLE_FAILED_INIT;
}

}  // namespace

TEST(HttpLibraryTable, AFailedInitialisationIsNotTakenForAStart) {
    // The table is started once per process: this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if both refused starts called failingInit, the table stayed
    // empty and a real start then gave a handle. A count of 2 shows that the first failure was not
    // remembered as a start.
    EXPECT_EXIT(
        {
            const bool refused = !startHttpLibraryTable(&failingInit) &&
                                 !startHttpLibraryTable(&failingInit) && failedInits == 2;
            const bool unfilled =
                httpLibraryTable().marker.load() == 0 && http::easyInit() == nullptr;
            const bool started = startHttpLibraryTable();
            CURL* easy = http::easyInit();
            const bool startsLater = started && easy != nullptr;
            http::easyCleanup(easy);
            std::exit(refused && unfilled && startsLater ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
