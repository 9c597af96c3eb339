/*
 * Checks records and enums that are described by macros outside their own declarations: reading
 * them from JSON, writing them back, and the descriptors behind both. Reads go through an
 * ErrorContext that collects pairs of path and message instead of stopping at the first problem,
 * so the tests compare whole error sets as well as the values left in the record. The sample types
 * differ in the features they exercise, such as a hidden base field, an enum with gaps and a
 * record that can be read from a plain string.
 */
#include "common/src/reflection/Describe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The nonzero default of small shows whether a failed read left the field alone; a default of 0
// could not be told from a reset.
struct Sample : reflection::ReflectedStruct {
    std::int32_t small = 7;
    std::uint32_t count = 0;
    std::int64_t wide = 0;
    std::string locale;
    std::optional<std::string> note;
    std::vector<bool> flags;
    std::map<std::string, std::int32_t> scores;
};

// This locale hides the one in Sample, and the object holds both strings. The default "own" tells
// them apart.
struct Shadowing : Sample {
    std::string locale = "own";
};

namespace outside {

// Auto follows Loud and so is 5; the values 1 to 3 have no name.
enum class Mode : std::int32_t { Quiet = 0, Loud = 4, Auto };

// Reads "x" as {"name": "x"}.
struct Tag : reflection::ReflectedStruct {
    std::string name;
    Mode mode = Mode::Auto;
};

// Tag has a string parser and Sample has none, so a string is accepted as an element of tags but
// not for sample.
struct Holder : reflection::ReflectedStruct {
    std::vector<Tag> tags;
    std::optional<Sample> sample;
};

}  // namespace outside

}  // namespace

// The order of names here is the order of the descriptor's fields. Shadowing lists just its own
// locale and reaches the other fields through its link to Sample.
VANTOR_REFLECT_RECORD(Sample, small, count, wide, locale, note, flags, scores)
VANTOR_REFLECT_DERIVED(Shadowing, Sample, locale)
VANTOR_REFLECT_ENUM(outside::Mode, "Mode", Quiet, Loud, Auto)
VANTOR_REFLECT_RECORD(outside::Tag, name, mode)
VANTOR_REFLECT_RECORD(outside::Holder, tags, sample)

template <>
struct reflection::FromString<outside::Tag> {
    // Building a fresh Tag and moving it in resets mode to Auto, whatever the target held before.
    static void parse(outside::Tag& tag, const std::string& text) {
        outside::Tag parsed;
        parsed.name = text;
        tag = std::move(parsed);
    }
};

namespace {

using Errors = reflection::ErrorContext::Errors;

// Reads into the given record without resetting it first, so fields missing from the text keep
// their values. Error paths start with "doc".
Errors read(Sample& sample, const std::string& text) {
    reflection::ErrorContext context([] { return std::string("doc"); });
    reflection::readJsonText(sample, text, context);
    return context.errors();
}

TEST(JsonReading, IntegersAreRangeChecked) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: read without error
    };
    // Fractions are accepted and cut, but the range is checked on the uncut number: -0.5 is
    // refused for an unsigned field although cutting would give 0. 2147483648 and 4294967296 are
    // one past the largest 32-bit signed and unsigned values, and 18446744073709551615 is past the
    // signed 64-bit range.
    const Case cases[] = {
        {R"({"small": 2147483647})", nullptr},
        {R"({"small": 2147483648})", "Value out of range"},
        {R"({"small": 1.9})", nullptr},
        {R"({"small": "1"})", "Expected integer"},
        {R"({"small": true})", "Expected integer"},
        {R"({"count": -1})", "Value out of range"},
        {R"({"count": -0.5})", "Value out of range"},
        {R"({"count": 4294967296})", "Value out of range"},
        {R"({"count": "5"})", "Expected non-negative integer"},
        {R"({"wide": 1e30})", "Value out of range"},
        {R"({"wide": 18446744073709551615})", "Value out of range"},
    };
    for (const Case& c : cases) {
        Sample sample;
        Errors errors = read(sample, c.json);
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.json;
            EXPECT_EQ(errors.begin()->second, c.error) << c.json;
            EXPECT_EQ(sample.small, 7) << "a failed read keeps the value";
        } else {
            EXPECT_TRUE(errors.empty()) << c.json;
        }
    }
    // Cutting goes toward zero: -2.9 becomes -2, where rounding down would give -3.
    Sample truncated;
    read(truncated, R"({"small": -2.9})");
    EXPECT_EQ(truncated.small, -2);
}

TEST(JsonReading, KeysCaseAndPaths) {
    Sample sample;
    // Keys match without regard to case, so "Locale" and "locale" both fill the same field and
    // "de" is what stays. The bad flag at index 1 still takes its place in the vector, as false.
    Errors errors = read(sample, R"({"Locale": "fr", "locale": "de", "extra": 1,
        "flags": [true, 3], "scores": {"a": 1, "b": "x"}})");
    EXPECT_EQ(sample.locale, "de");
    EXPECT_EQ(sample.flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(sample.scores.at("a"), 1);
    const Errors expected = {
        {"doc.extra", "Unknown key"},
        {"doc.flags[1]", "Expected boolean value"},
        {"doc.scores[b]", "Expected integer"},
    };
    EXPECT_EQ(errors, expected) << "a tally after another error counts nothing";

    // The same double key is reported when it is the sole problem, while in the read above the
    // other errors keep it out of the set.
    Sample twice;
    errors = read(twice, R"({"Locale": "fr", "locale": "de"})");
    EXPECT_EQ(errors, (Errors{{"doc.locale", "Field has multiple values"}}));

    Sample unnamed;
    // An empty key adds nothing after the dot, hence the path "doc.".
    errors = read(unnamed, R"({"": 1})");
    EXPECT_EQ(errors, (Errors{{"doc.", "Invalid component entry key, expected string"}}));
}

TEST(JsonReading, OptionalsVectorsAndMapsReadInPlace) {
    Sample sample;
    sample.note = "kept";
    // A vector takes the length of the JSON array, so five flags shrink to three. A map is merged
    // instead: "a" stays at 1 and "b" goes from 2 to 5.
    sample.flags = {false, false, false, false, false};
    sample.scores = {{"a", 1}, {"b", 2}};
    EXPECT_TRUE(read(sample, R"({"flags": [true, true, true], "scores": {"b": 5}})").empty());
    EXPECT_EQ(sample.note, "kept");
    EXPECT_EQ(sample.flags.size(), 3u);
    EXPECT_EQ(sample.scores, (std::map<std::string, std::int32_t>{{"a", 1}, {"b", 5}}));
    // An absent key leaves the optional alone, but an explicit null clears it.
    EXPECT_TRUE(read(sample, R"({"note": null})").empty());
    EXPECT_FALSE(sample.note);
}

TEST(JsonReading, OwnFieldsHideBaseFields) {
    Shadowing record;
    reflection::ErrorContext context([] { return std::string(); });
    // The lookup finds locale in Shadowing and leaves the base's string empty; small isn't listed
    // there and is found in Sample.
    reflection::readJsonText(record, R"({"locale": "x", "small": 3})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(record.locale, "x");
    EXPECT_EQ(record.Sample::locale, "");
    EXPECT_EQ(record.small, 3);
}

TEST(JsonText, ParsingIsStrict) {
    struct Case {
        const char* text;
        bool ok;
    };
    // An exact duplicate key is refused, while "a" and "A" pass here because the parser compares
    // case and the clash shows up later, when a record is read. Comments and text after the
    // closing brace are accepted; a trailing comma is not.
    const Case cases[] = {
        {R"({"a": 1, "a": 2})", false}, {R"({"a": 1, "A": 2})", true},
        {"// note\n{\"a\": 1}", true},  {R"({"a": 1} trailing)", true},
        {R"({"a": 1,})", false},        {"{", false},
    };
    for (const Case& c : cases) {
        reflection::ErrorContext context([] { return std::string("text"); });
        Json::Value value;
        EXPECT_EQ(reflection::parseJson(value, c.text, context), c.ok) << c.text;
        EXPECT_EQ(context.hasErrors(), !c.ok) << c.text;
    }
    // One bracket more than JsonCpp's default nesting limit of 1000. The failure has to come back
    // as false plus an error in the context, not as an exception.
    std::string deep(1001, '[');
    reflection::ErrorContext context([] { return std::string("deep"); });
    Json::Value value;
    EXPECT_FALSE(reflection::parseJson(value, deep, context));
    EXPECT_EQ(context.errors().begin()->second, "Exceeded stackLimit in readValue().");
}

TEST(JsonWriting, LeavesOutEmptyOptionalsAndMaps) {
    Sample sample;
    // The unset note and the empty map are left out, but the empty vector is written as []. Keys
    // come out in alphabetical order, not in the order listed.
    EXPECT_EQ(reflection::writeJsonText(reflection::toJson(sample)),
              "{\n\t\"count\" : 0,\n\t\"flags\" : [],\n\t\"locale\" : \"\",\n\t\"small\" : 7,\n"
              "\t\"wide\" : 0\n}");
    // An optional holding an empty string is written: being set counts, not the content.
    sample.note = "";
    sample.scores["z"] = 1;
    Json::Value written = reflection::toJson(sample);
    EXPECT_TRUE(written.isMember("note"));
    EXPECT_EQ(written["scores"]["z"].asInt(), 1);
}

TEST(OutsideDescription, RecordsGetOneDescriptorInListedOrder) {
    const reflection::TypeInfo& type = reflection::typeInfo<Shadowing>();
    // Descriptors can be compared by address, which the base check below relies on.
    EXPECT_EQ(&type, &reflection::typeInfo<Shadowing>());
    ASSERT_EQ(type.kind, reflection::TypeKind::Struct);
    const reflection::StructTypeInfo& shadowing = *type.structInfo();
    ASSERT_EQ(shadowing.fields.size(), 1u);
    EXPECT_EQ(shadowing.fields[0].key, "locale");
    ASSERT_EQ(shadowing.base, reflection::typeInfo<Sample>().structInfo());
    std::vector<std::string> keys;
    for (const reflection::FieldInfo& field : shadowing.base->fields) {
        keys.push_back(field.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"small", "count", "wide", "locale", "note", "flags",
                                              "scores"}));
    EXPECT_FALSE(shadowing.base->fromStringParser);
    EXPECT_TRUE(reflection::typeInfo<outside::Tag>().structInfo()->fromStringParser);

    // The object is created from the descriptor alone, with its member defaults. as() matches the
    // exact type, so asking for the base gives null even though the object contains one.
    reflection::StructPtr made(type);
    ASSERT_NE(made.as<Shadowing>(), nullptr);
    EXPECT_EQ(made.as<Sample>(), nullptr) << "a base record is another type";
    EXPECT_EQ(made.as<Shadowing>()->locale, "own");
    EXPECT_EQ(made.as<Shadowing>()->small, 7);
}

TEST(OutsideDescription, EnumsReadAndWriteTheirNames) {
    const reflection::EnumTypeInfo& mode = *reflection::typeInfo<outside::Mode>().enumInfo();
    EXPECT_EQ(mode.name(), "Mode");
    ASSERT_EQ(mode.entries().size(), 3u);
    EXPECT_EQ(mode.entries()[1].name, "Loud");
    EXPECT_EQ(mode.entries()[2].value, 5);
    EXPECT_EQ(reflection::enumToString(outside::Mode::Auto), "Auto");
    // 1 lies in the gap between Quiet (0) and Loud (4).
    EXPECT_EQ(reflection::enumToString(static_cast<outside::Mode>(1)), "INVALID");

    outside::Tag tag;
    reflection::ErrorContext context([] { return std::string("tag"); });
    reflection::readJsonText(tag, R"({"mode": "lOUD"})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(tag.mode, outside::Mode::Loud);
    EXPECT_EQ(reflection::toJson(tag)["mode"].asString(), "Loud");
    // The context is used again, which works because the first read left no errors in it. The
    // failed name leaves Loud in place.
    reflection::readJsonText(tag, R"({"mode": "Louder"})", context);
    EXPECT_EQ(context.errors(), (Errors{{"tag.mode", "Invalid enum value"}}));
    EXPECT_EQ(tag.mode, outside::Mode::Loud);
}

TEST(OutsideDescription, FromStringParsersStandOnlyForTheirRecord) {
    outside::Holder holder;
    reflection::ErrorContext context([] { return std::string("holder"); });
    // The first tag goes through the string parser and the second is read field by field, so one
    // array may mix both forms.
    reflection::readJsonText(holder, R"({"tags": ["plain", {"name": "full", "mode": "Quiet"}],
        "sample": "seven"})",
                             context);
    EXPECT_EQ(context.errors(), (Errors{{"holder.sample", "Expected object"}}));
    ASSERT_EQ(holder.tags.size(), 2u);
    EXPECT_EQ(holder.tags[0].name, "plain");
    EXPECT_EQ(holder.tags[0].mode, outside::Mode::Auto) << "the parser starts from the defaults";
    EXPECT_EQ(holder.tags[1].name, "full");
    EXPECT_EQ(holder.tags[1].mode, outside::Mode::Quiet);
}

TEST(OutsideDescription, PreReadHooksRewriteBeforeReading) {
    // The hook belongs to the type, not to this object, so its check for "tag" matters: it leaves
    // other documents as they are.
    reflection::addPreReadHook<outside::Holder>([](Json::Value& json) {
        if (json.isObject() && json.isMember("tag")) {
            json["tags"] = Json::Value(Json::arrayValue);
            // The old value is copied into the array before its key is removed; left in place,
            // "tag" would be an unknown key. The element "old" then goes through Tag's string
            // parser.
            json["tags"].append(json["tag"]);
            json.removeMember("tag");
        }
    });
    outside::Holder holder;
    reflection::ErrorContext context([] { return std::string(); });
    reflection::readJsonText(holder, R"({"tag": "old"})", context);
    EXPECT_FALSE(context.hasErrors());
    ASSERT_EQ(holder.tags.size(), 1u);
    EXPECT_EQ(holder.tags[0].name, "old");
}

}  // namespace
