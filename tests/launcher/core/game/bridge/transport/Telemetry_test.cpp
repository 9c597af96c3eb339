/*
 * Pins how a telemetry property converts from its stored type to each type a caller may ask for,
 * and how the white list groups its values. The conversions form one table, a row for each stored
 * value, with the limits and odd cases chosen on purpose.
 */
#include "launcher/core/game/bridge/transport/Telemetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VantorServicesTransport;

namespace {

TEST(TelemetryProperty, ConversionsFromEachStoredType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats lose their fraction toward zero (-2.75 gives -2) and are held to the target's range:
    // 1e20 gives 2147483647, and negative ones give 0 as unsigned. Integers keep their bits
    // instead, so -5 reads as 4294967291. 4294967295 has no exact float and rounds to 4294967296.
    // Float text has six significant digits. Of the strings, just the exact "false" is false, even
    // "" being true, and a type outside the known ones gives zero values whatever it stores.
    const struct {
        TelemetryProperty property;
        bool asBool;
        float asFloat;
        std::int32_t asInt32;
        std::uint32_t asUInt32;
        const char* asString;
    } table[] = {
        {TelemetryProperty::ofBool("k", true), true, 1.0f, 1, 1, "true"},
        {TelemetryProperty::ofBool("k", false), false, 0.0f, 0, 0, "false"},
        {TelemetryProperty::ofFloat("k", 2.75f), true, 2.75f, 2, 2, "2.75"},
        {TelemetryProperty::ofFloat("k", -2.75f), true, -2.75f, -2, 0, "-2.75"},
        {TelemetryProperty::ofFloat("k", 0.0f), false, 0.0f, 0, 0, "0"},
        {TelemetryProperty::ofFloat("k", 1234567.0f), true, 1234567.0f, 1234567, 1234567,
         "1.23457e+06"},
        {TelemetryProperty::ofFloat("k", 1e20f), true, 1e20f, 2147483647, 4294967295u, "1e+20"},
        {TelemetryProperty::ofFloat("k", -1e20f), true, -1e20f, -2147483647 - 1, 0, "-1e+20"},
        {TelemetryProperty::ofInt32("k", -5), true, -5.0f, -5, 4294967291u, "-5"},
        {TelemetryProperty::ofInt32("k", 0), false, 0.0f, 0, 0, "0"},
        {TelemetryProperty::ofUInt32("k", 4294967295u), true, 4294967296.0f, -1, 4294967295u,
         "4294967295"},
        {TelemetryProperty::ofString("k", "false"), false, 0.0f, 0, 0, "false"},
        {TelemetryProperty::ofString("k", "False"), true, 0.0f, 0, 0, "False"},
        {TelemetryProperty::ofString("k", ""), true, 0.0f, 0, 0, ""},
        {{"k", static_cast<TelemetryValueType>(5), 1, "x"}, false, 0.0f, 0, 0, ""},
    };
    for (const auto& row : table) {
        const auto& p = row.property;
        // Names the row by type and text, since many rows share the key "k".
        const std::string at =
            "type " + std::to_string(static_cast<int>(p.type)) + " " + row.asString;
        EXPECT_EQ(p.asBool(), row.asBool) << at;
        EXPECT_EQ(p.asFloat(), row.asFloat) << at;
        EXPECT_EQ(p.asInt32(), row.asInt32) << at;
        EXPECT_EQ(p.asUInt32(), row.asUInt32) << at;
        EXPECT_EQ(p.asString(), row.asString) << at;
    }

    // Kept out of the table because NaN is not equal to itself and EXPECT_EQ would fail. It counts
    // as true but converts to 0 as an integer.
    const auto notANumber = TelemetryProperty::ofFloat("k", nan);
    EXPECT_TRUE(notANumber.asBool());
    EXPECT_TRUE(std::isnan(notANumber.asFloat()));
    EXPECT_EQ(notANumber.asInt32(), 0);
    EXPECT_EQ(notANumber.asUInt32(), 0u);
}

TEST(ConfigureTelemetryCmdWhiteList, AddAppendsPairsUnderTheirKey) {
    ConfigureTelemetryCmdWhiteList list(true);
    list.add("b", "1");
    list.add("a", "2");
    list.add("b", "3");
    ASSERT_EQ(list.entries.size(), 2u);
    // Entries are sorted by key, so "a" is first though "b" was added before it; values under one
    // key keep their order.
    EXPECT_EQ(list.entries.begin()->first, "a");
    EXPECT_EQ(list.entries.at("b"), (std::vector<std::string>{"1", "3"}));
}

}  // namespace
