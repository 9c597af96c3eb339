/*
 * Logs sensitive messages where sealing is unavailable and checks that the whole text, even the
 * part streamed before markSensitive, gives way to a failure marker while the level prefix stays
 * readable.
 */
#include "common/src/utils/logging/Log.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(UnavailableSealing, SensitiveMessageIsNeverWrittenInTheClear) {
    CapturedLines log;
    (LOG_PLAIN(Info) << "user ").markSensitive() << "name";
    LOG_SENSITIVE(Error) << "token";
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::EndsWith(")] [DATA SAVE FAILED]"));
    EXPECT_THAT(lines[1], ::testing::StartsWith("[Error: "));
    EXPECT_THAT(lines[1], ::testing::EndsWith(")] [DATA SAVE FAILED]"));
}

}  // namespace
