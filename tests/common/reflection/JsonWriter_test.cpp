/*
 * Records are turned into Json::Value with toJson and then into text, and the exact text is
 * compared, since key order and layout are part of what is checked. Several tests pin down which
 * empty values are left out and which are written. The last two read the text back: what was
 * written returns equal, while what was left out keeps whatever the target already held.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace writertest {

// One field for each way of being empty or holding nulls, so that a single text shows which of
// them leave a trace.
struct Sparse : reflection::ReflectedStruct {
    REFLECT_RECORD(Sparse);
    REFLECT_FIELD(std::optional<std::string>, filled);
    REFLECT_FIELD(std::optional<std::string>, empty);
    REFLECT_FIELD(std::map<std::string, std::int32_t>, emptyMap);
    REFLECT_FIELD(std::map<std::string, std::optional<std::int32_t>>, nullsOnly);
    REFLECT_FIELD(std::vector<std::int32_t>, emptyVector);
    REFLECT_FIELD(std::vector<std::optional<std::int32_t>>, withNull);
    REFLECT_FIELD(testrecords::Empty, nothing);
};

}  // namespace writertest

namespace {

using testrecords::AllKinds;

std::string text(const Json::Value& json) {
    return reflection::writeJsonText(json);
}

// Keys come out sorted, not in the order of declaration, which puts "i8" after "i64". The empty
// optionals and maps of AllKinds do not appear, while empty vectors do. A nested object that has
// members opens on a line of its own.
TEST(JsonWriter, DefaultRecordInKeyOrderWithTabs) {
    const std::string expected =
        "{\n"
        "\t\"b\" : false,\n"
        "\t\"bits\" : [],\n"
        "\t\"d\" : 0.0,\n"
        "\t\"e\" : \"SNAPSHOTS\",\n"
        "\t\"f\" : 0.0,\n"
        "\t\"i16\" : 0,\n"
        "\t\"i32\" : 0,\n"
        "\t\"i64\" : 0,\n"
        "\t\"i8\" : 0,\n"
        "\t\"list\" : [],\n"
        "\t\"r\" : \n"
        "\t{\n"
        "\t\t\"extra\" : true,\n"
        "\t\t\"label\" : \"\",\n"
        "\t\t\"name\" : \"unnamed\",\n"
        "\t\t\"size\" : 7\n"
        "\t},\n"
        "\t\"s\" : \"default\",\n"
        "\t\"u16\" : 0,\n"
        "\t\"u32\" : 0,\n"
        "\t\"u64\" : 0,\n"
        "\t\"u8\" : 0,\n"
        "\t\"v\" : []\n"
        "}";
    EXPECT_EQ(text(reflection::toJson(AllKinds{})), expected);
}

// Small unsigned types are stored as signed JSON integers and u32 as an unsigned one, which
// matters to code that looks at type().
TEST(JsonWriter, NumbersAtTheirLimitsAndFloatsWithSeventeenDigits) {
    AllKinds value;
    value.i8 = -128;
    value.u8 = 255;
    value.i16 = -32768;
    value.u16 = 65535;
    value.u32 = std::numeric_limits<std::uint32_t>::max();
    value.i64 = std::numeric_limits<std::int64_t>::min();
    value.u64 = std::numeric_limits<std::uint64_t>::max();
    value.f = 0.1f;
    value.d = 0.1;
    const Json::Value json = reflection::toJson(value);
    EXPECT_EQ(text(json["i8"]), "-128");
    EXPECT_EQ(text(json["u8"]), "255");
    EXPECT_EQ(json["u8"].type(), Json::intValue);
    EXPECT_EQ(text(json["i16"]), "-32768");
    EXPECT_EQ(text(json["u16"]), "65535");
    EXPECT_EQ(text(json["u32"]), "4294967295");
    EXPECT_EQ(json["u32"].type(), Json::uintValue);
    EXPECT_EQ(text(json["i64"]), "-9223372036854775808");
    EXPECT_EQ(text(json["u64"]), "18446744073709551615");
    // The float is widened to double before it is written, so the digits show the float's nearest
    // value to 0.1 and not 0.1 itself.
    EXPECT_EQ(text(json["f"]), "0.10000000149011612");
    EXPECT_EQ(text(json["d"]), "0.10000000000000001");
}

// Empty optionals and maps vanish together with their key, and so does a map whose entries are all
// null. A null inside an array stays, since dropping it would move the 3 from index 2 to 1. A
// record without members is still written, as {}.
TEST(JsonWriter, NullFormsAreLeftOut) {
    writertest::Sparse value;
    value.filled = "x";
    value.nullsOnly["a"] = std::nullopt;
    value.withNull = {1, std::nullopt, 3};
    const std::string expected =
        "{\n"
        "\t\"emptyVector\" : [],\n"
        "\t\"filled\" : \"x\",\n"
        "\t\"nothing\" : {},\n"
        "\t\"withNull\" : \n"
        "\t[\n"
        "\t\t1,\n"
        "\t\tnull,\n"
        "\t\t3\n"
        "\t]\n"
        "}";
    EXPECT_EQ(text(reflection::toJson(value)), expected);
    EXPECT_EQ(text(reflection::toJson(testrecords::Empty{})), "{}");
}

TEST(JsonWriter, EnumsMapsAndBaseRecords) {
    AllKinds value;
    // No enumerator has the value 9. It is written as "INVALID", which the reader refuses, so such
    // a value does not survive a round trip.
    value.e = static_cast<testrecords::SelectionStrategy>(9);
    value.bits = {true, false};
    value.m = {{"b", 2}, {"B", 1}, {"ab", 3}};
    const Json::Value json = reflection::toJson(value);
    EXPECT_EQ(json["e"].asString(), "INVALID");
    EXPECT_EQ(text(json["bits"]), "[\n\ttrue,\n\tfalse\n]");
    // Map keys sort by byte, so "B" comes before "ab" and "b".
    EXPECT_EQ(text(json["m"]), "{\n\t\"B\" : 1,\n\t\"ab\" : 3,\n\t\"b\" : 2\n}");

    // The base's member of the same key is written last and wins.
    testrecords::Shadowing shadowing;
    shadowing.size = "own";
    EXPECT_EQ(reflection::toJson(shadowing)["size"], Json::Value(7));

    // Keys that differ only in case are both written, although the reader fills just one of the
    // two members.
    testrecords::CaseTwins twins;
    EXPECT_EQ(text(reflection::toJson(twins)), "{\n\t\"Key\" : 0,\n\t\"key\" : 0\n}");

    // A key need not be the member's name: osVersion is written as "os.version", and the dot is
    // simply part of the key.
    testrecords::WithPlainMember plain;
    plain.osVersion = "10";
    EXPECT_EQ(text(reflection::toJson(plain)),
              "{\n\t\"before\" : 0,\n\t\"default\" : 0,\n\t\"os.version\" : \"10\"\n}");
}

// Without a description there is nothing to write, and the result is null, not an error. The
// generic emptyStructInfo gives the same.
TEST(JsonWriter, UndefinedDescriptorGivesNull) {
    const char value = 'x';
    EXPECT_TRUE(
        reflection::toJson(reflection::detail::rawTypeInfoStorage<char>(), &value).isNull());
    EXPECT_TRUE(reflection::toJson(reflection::emptyStructInfo, &value).isNull());
}

// Every unsigned value lies above the largest signed value of its width, such as 200 over 127, so
// a detour through the signed type would show. Seventeen digits are enough for 1.0 / 3.0 to return
// as the same double.
TEST(JsonWriter, WrittenTextReadsBackEqual) {
    AllKinds value;
    value.b = true;
    value.i8 = -5;
    value.u8 = 200;
    value.i16 = -300;
    value.u16 = 60000;
    value.i32 = -70000;
    value.u32 = 4000000000u;
    value.i64 = -5000000000;
    value.u64 = 10000000000000000000u;
    value.f = 0.1f;
    value.d = 1.0 / 3.0;
    value.s = "caf\xC3\xA9 \"quoted\"\n";
    value.e = testrecords::SelectionStrategy::CONTROLLED_EXPERIMENT;
    value.o = 4;
    value.v = {1, 2};
    value.bits = {false, true};
    value.m = {{"k", 1}};
    value.r.name = "r";
    value.r.size = 12;
    value.r.label = "large";
    value.r.extra = false;
    value.list.resize(2);
    value.list[1].name = "second";
    value.named["n"].size = 11;
    // This optional is set but holds an empty vector. It must be written as [] and come back set,
    // not empty.
    value.ov = std::vector<std::string>{};

    const std::string written = text(reflection::toJson(value));
    AllKinds back;
    reflection::ErrorContext context;
    reflection::readJsonText(back, written, context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(back, value);
    EXPECT_EQ(text(reflection::toJson(back)), written);
}

// An empty map leaves no key in the text, so reading finds nothing to change and "kept" stays.
// Only a target that starts with an empty map gets the written state back.
TEST(JsonWriter, EmptyMapReadsBackAsTheDefault) {
    AllKinds value;
    value.m.clear();
    const std::string written = text(reflection::toJson(value));
    AllKinds back;
    back.m = {{"kept", 1}};
    reflection::ErrorContext context;
    reflection::readJsonText(back, written, context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(back.m.size(), 1u);
}

}  // namespace
