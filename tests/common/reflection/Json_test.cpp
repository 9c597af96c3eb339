/*
 * Small records declared here are described with the macros and then read, written and handled
 * through their descriptors. Sample carries the reading and writing tests, mostly through the
 * helper read, which returns the errors of one call under the root "doc". Tag, Holder and
 * LabelledHolder derive from the common record base and serve the tests of string parsers and
 * type-erased objects. Reading changes an object in place, so tests that need defaults start with
 * a new one.
 */
#include "common/src/reflection/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The default of 7 is there to be recognised: a read that fails, or never touches small, must
// leave it.
struct Sample {
    std::int32_t small = 7;
    std::uint32_t count = 0;
    std::int64_t wide = 0;
    std::string locale;
    std::optional<std::string> note;
    std::vector<bool> flags;
    std::map<std::string, std::int32_t> scores;
};

// Both levels have a member called locale, so a read must choose between them.
struct Shadowing : Sample {
    std::string locale = "own";
};

// Described records that derive from the common record base, as the model's do.
struct Tag : reflection::ReflectedStruct {
    std::string name;
    std::int32_t weight = 3;
};

struct Holder : reflection::ReflectedStruct {
    std::vector<Tag> tags;
    std::optional<Sample> sample;
};

// A derived record with one field of its own, used to show that fields of both levels are reached
// through a single descriptor.
struct LabelledHolder : Holder {
    std::string label = "own";
};

}  // namespace

// Each description lists the fields that take part in JSON. A derived record names its base and
// lists only its own fields; the others are found through the base's description.
VANTOR_REFLECT_RECORD(Sample, small, count, wide, locale, note, flags, scores)
VANTOR_REFLECT_DERIVED(Shadowing, Sample, locale)
VANTOR_REFLECT_RECORD(Tag, name, weight)
VANTOR_REFLECT_RECORD(Holder, tags, sample)
VANTOR_REFLECT_DERIVED(LabelledHolder, Holder, label)

// A bare string where a Tag stands is a tag of that name.
template <>
struct reflection::FromString<Tag> {
    // The tag is built anew and then replaces the old one, so nothing of an earlier value remains:
    // a bare string always gives weight 3.
    static void parse(Tag& tag, const std::string& text) {
        Tag parsed;
        parsed.name = text;
        tag = std::move(parsed);
    }
};

namespace {

using Errors = reflection::ErrorContext::Errors;

// The sample is not reset, so a caller can prepare values and see what survives. The errors are
// returned by value because the context ends with this call.
Errors read(Sample& sample, const std::string& text) {
    reflection::ErrorContext context([] { return std::string("doc"); });
    reflection::readJsonText(sample, text, context);
    return context.errors();
}

// The values sit just inside and just outside each type: 2147483647 fits small and 2147483648 does
// not, and 4294967296 is one too many for count. A count of -0.5 is refused instead of being cut
// to zero.
TEST(JsonReading, IntegersAreRangeChecked) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: read without error
    };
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
    // Cutting goes toward zero: rounding down or to the nearest integer would both give -3.
    Sample truncated;
    read(truncated, R"({"small": -2.9})");
    EXPECT_EQ(truncated.small, -2);
}

// The parser hands over the keys sorted: Locale, extra, flags, locale, scores. By the time locale
// is hit again, extra and flags[1] have already failed, so the double hit is not reported. The
// later value "de" still wins, and the refused flag is left false.
TEST(JsonReading, KeysCaseAndPaths) {
    Sample sample;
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

    // The same two keys without another error do give the report.
    Sample twice;
    errors = read(twice, R"({"Locale": "fr", "locale": "de"})");
    EXPECT_EQ(errors, (Errors{{"doc.locale", "Field has multiple values"}}));

    Sample unnamed;
    errors = read(unnamed, R"({"": 1})");
    EXPECT_EQ(errors, (Errors{{"doc.", "Invalid component entry key, expected string"}}));
}

// Five flags become three because an array sets the length, but scores keeps "a" because an object
// only adds or changes entries. An absent note stays, while a null one is emptied.
TEST(JsonReading, OptionalsVectorsAndMapsReadInPlace) {
    Sample sample;
    sample.note = "kept";
    sample.flags = {false, false, false, false, false};
    sample.scores = {{"a", 1}, {"b", 2}};
    EXPECT_TRUE(read(sample, R"({"flags": [true, true, true], "scores": {"b": 5}})").empty());
    EXPECT_EQ(sample.note, "kept");
    EXPECT_EQ(sample.flags.size(), 3u);
    EXPECT_EQ(sample.scores, (std::map<std::string, std::int32_t>{{"a", 1}, {"b", 5}}));
    EXPECT_TRUE(read(sample, R"({"note": null})").empty());
    EXPECT_FALSE(sample.note);
}

// The own locale takes the value and the base's stays empty, while small, which exists only in the
// base, is still found.
TEST(JsonReading, OwnFieldsHideBaseFields) {
    Shadowing record;
    reflection::ErrorContext context([] { return std::string(); });
    reflection::readJsonText(record, R"({"locale": "x", "small": 3})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(record.locale, "x");
    EXPECT_EQ(record.Sample::locale, "");
    EXPECT_EQ(record.small, 3);
}

// A repeated key, a trailing comma or a cut-off text fails; keys that differ in case, comments and
// text after the root do not.
TEST(JsonText, ParsingIsStrict) {
    struct Case {
        const char* text;
        bool ok;
    };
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
    // These brackets are never closed, but the nesting limit is reached before the end of the text
    // is, so the error names the limit.
    std::string deep(1001, '[');
    reflection::ErrorContext context([] { return std::string("deep"); });
    Json::Value value;
    EXPECT_FALSE(reflection::parseJson(value, deep, context));
    EXPECT_EQ(context.errors().begin()->second, "Exceeded stackLimit in readValue().");
}

// Only the optional and the map are left out when empty; the empty string and the empty vector are
// written.
TEST(JsonWriting, LeavesOutEmptyOptionalsAndMaps) {
    Sample sample;
    EXPECT_EQ(reflection::writeJsonText(reflection::toJson(sample)),
              "{\n\t\"count\" : 0,\n\t\"flags\" : [],\n\t\"locale\" : \"\",\n\t\"small\" : 7,\n"
              "\t\"wide\" : 0\n}");
    // An optional that holds an empty string counts as set, so its key appears.
    sample.note = "";
    sample.scores["z"] = 1;
    Json::Value written = reflection::toJson(sample);
    EXPECT_TRUE(written.isMember("note"));
    EXPECT_EQ(written["scores"]["z"].asInt(), 1);
}

// The parser belongs to Tag alone. "plain" becomes a tag, also inside a vector, and an object
// beside it is read field by field. Sample has no parser, so "seven" is an error, and it does not
// disturb the tags.
TEST(DescribedRecords, FromStringParsersStandOnlyForTheirRecord) {
    Holder holder;
    reflection::ErrorContext context([] { return std::string("holder"); });
    reflection::readJsonText(
        holder, R"({"tags": ["plain", {"name": "full", "weight": 9}], "sample": "seven"})",
        context);
    EXPECT_EQ(context.errors(), (Errors{{"holder.sample", "Expected object"}}));
    ASSERT_EQ(holder.tags.size(), 2u);
    EXPECT_EQ(holder.tags[0].name, "plain");
    EXPECT_EQ(holder.tags[0].weight, 3) << "the parser starts from the defaults";
    EXPECT_EQ(holder.tags[1].name, "full");
    EXPECT_EQ(holder.tags[1].weight, 9);
}

// There is one descriptor per type, always at the same address, so types can be compared by
// pointer. A derived descriptor points to its base's, but a string parser is noted only on the
// record that has one.
TEST(DescribedRecords, TypeErasedValuesKeepTheirOwnType) {
    const reflection::TypeInfo& type = reflection::typeInfo<LabelledHolder>();
    EXPECT_EQ(&type, &reflection::typeInfo<LabelledHolder>());
    EXPECT_EQ(type.structInfo()->base, reflection::typeInfo<Holder>().structInfo());
    EXPECT_TRUE(reflection::typeInfo<Tag>().structInfo()->fromStringParser);
    EXPECT_FALSE(reflection::typeInfo<Holder>().structInfo()->fromStringParser);

    // The object is made from the descriptor alone, with its member defaults in place. Asking for
    // it as its exact type works, while asking for its base gives null, so callers must use the
    // type it was made with.
    reflection::StructPtr made(type);
    ASSERT_NE(made.as<LabelledHolder>(), nullptr);
    EXPECT_EQ(made.as<Holder>(), nullptr) << "a base record is another type";
    EXPECT_EQ(static_cast<reflection::ReflectedStruct*>(made.as<LabelledHolder>()), made.object());
    EXPECT_EQ(made.as<LabelledHolder>()->label, "own");

    reflection::ErrorContext context([] { return std::string(); });
    // Reading and writing need only the base pointer and the descriptor. The key "tags" is found
    // through the base's description, and its bare string still goes through Tag's parser.
    reflection::readJsonText(made.object(), type, R"({"tags": ["a"], "label": "b"})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(made.as<LabelledHolder>()->tags.at(0).name, "a");
    EXPECT_EQ(reflection::toJson(type, made.object())["label"].asString(), "b");
}

}  // namespace
