/*
 * Checks which timestamp texts parseIso8601 turns into a time point and which it answers with an
 * empty optional. Results are compared as counts since the Unix epoch.
 */
#include "common/src/utils/text/time/Iso8601.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

TEST(ParseIso8601, ReadsUtcAndOffsetForms) {
    const auto utc = utils::parseIso8601("2020-04-09T06:31:34Z");
    const auto offset = utils::parseIso8601("2020-04-09T08:31:34+02:00");
    ASSERT_TRUE(utc.has_value());
    ASSERT_TRUE(offset.has_value());
    // 08:31:34 at +02:00 is 06:31:34 UTC, so the offset has to be subtracted for the two to meet.
    EXPECT_EQ(*utc, *offset);
    EXPECT_EQ(duration_cast<seconds>(utc->time_since_epoch()).count(), 1586413894);
}

TEST(ParseIso8601, KeepsFractionalSecondsAndIgnoresTrailingText) {
    const auto fractional = utils::parseIso8601("2020-04-09T06:31:34.250Z");
    ASSERT_TRUE(fractional.has_value());
    EXPECT_EQ(duration_cast<milliseconds>(fractional->time_since_epoch()).count() % 1000, 250);
    EXPECT_TRUE(utils::parseIso8601("2020-04-09T06:31:34Z and more").has_value());
}

TEST(ParseIso8601, RejectsOtherForms) {
    // A space in place of the T is enough to be refused.
    EXPECT_FALSE(utils::parseIso8601("2020-04-09 06:31:34").has_value());
    EXPECT_FALSE(utils::parseIso8601("").has_value());
    EXPECT_FALSE(utils::parseIso8601("2020-04-09").has_value());
    EXPECT_FALSE(utils::parseIso8601("not a time").has_value());
}

}  // namespace
