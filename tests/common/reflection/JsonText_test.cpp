/*
 * These tests cover the step from text to Json::Value: which texts the parser accepts, what it
 * records for those it refuses, and how options loosen it. A refused text makes parseJson return
 * false and leaves one error whose path is the context's root name; a position, where there is
 * one, stands in the message. The last tests go through readJsonText, which parses and then reads
 * into a value in one call.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

using Errors = reflection::ErrorContext::Errors;

// Comments may stand before or inside the root value, and the root may be an array or a plain
// string. Parsing ends with the root, so words after it are not looked at and give no error.
TEST(ParseJson, AcceptsCommentsAndIgnoresTextAfterTheRoot) {
    struct Case {
        std::string text;
        Json::Value expected;
    };
    Json::Value object(Json::objectValue);
    object["a"] = 1;
    const Case cases[] = {
        {"// leading\n{\"a\": 1 /* inner */}", object},
        {"{\"a\": 1} trailing words", object},
        {"  [1, 2]",
         [] {
             Json::Value array(Json::arrayValue);
             array.append(1);
             array.append(2);
             return array;
         }()},
        {"\"text\"", Json::Value("text")},
    };
    for (const auto& c : cases) {
        reflection::ErrorContext context;
        Json::Value result;
        EXPECT_TRUE(reflection::parseJson(result, c.text, context)) << c.text;
        EXPECT_FALSE(context.hasErrors()) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

// Each text breaks one rule, and each gives exactly one error. The wording is only required to be
// non-empty, so these rows do not depend on the parser's own messages.
TEST(ParseJson, RecordsOneErrorForStrictFailures) {
    const std::string cases[] = {
        R"({"a": 1, "a": 2})",  // repeated key
        R"({"a": 1,})",         // trailing comma in an object
        R"([1, 2,])",           // trailing comma in an array
        "\xEF\xBB\xBF{}",       // byte-order mark
        R"({'a': 1})",          // single quotes
        R"({"a": NaN})",        // special floats
        "",
        "{\"a\": ",  // truncated
    };
    for (const auto& text : cases) {
        reflection::ErrorContext context("file.json");
        Json::Value result;
        EXPECT_FALSE(reflection::parseJson(result, text, context)) << text;
        // The next lines dereference begin(), so the count has to be certain first.
        ASSERT_EQ(context.errors().size(), 1u) << text;
        EXPECT_EQ(context.errors().begin()->first, "file.json");
        EXPECT_FALSE(context.errors().begin()->second.empty());
    }
}

// This is why the reader can meet two keys for one field: repeated keys are refused here, but "a"
// and "A" are not a repetition.
TEST(ParseJson, KeysDifferingInCaseAreDistinctToTheParser) {
    reflection::ErrorContext context;
    const Json::Value result = reflection::parseJson(R"({"a": 1, "A": 2})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(result.size(), 2u);
}

// JsonCpp throws when its nesting limit is passed, and parseJson has to turn that into an ordinary
// error. The test stays one level clear of the limit on both sides: 1001 arrays fail and 999
// parse.
TEST(ParseJson, NestingBeyondTheLimitIsAnErrorNotAnException) {
    const std::string deep = std::string(1001, '[') + std::string(1001, ']');
    reflection::ErrorContext context;
    Json::Value result;
    EXPECT_FALSE(reflection::parseJson(result, deep, context));
    EXPECT_EQ(context.errors(), (Errors{{"", "Exceeded stackLimit in readValue()."}}));

    const std::string allowed = std::string(999, '[') + std::string(999, ']');
    reflection::ErrorContext fine;
    EXPECT_TRUE(reflection::parseJson(result, allowed, fine));
}

// Offsets count bytes from zero: the brace is 0, the quote 1, and "caf" takes 2 to 4, so the bad
// byte is at 5. The first bad byte ends the check, and the result stays null.
TEST(ParseJson, TextThatIsNotUtf8IsRefusedWithItsOffset) {
    // Two keys that the writer would both turn into "caf\ufffd".
    const std::string text = "{\"caf\xe9\": 1, \"caf\xe8\": 2}";
    reflection::ErrorContext context("launcher_profiles.json");
    Json::Value result;
    EXPECT_FALSE(reflection::parseJson(result, text, context));
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(context.errors(),
              (Errors{{"launcher_profiles.json", "Invalid UTF-8 text at byte 5"}}));
    EXPECT_EQ(context.errors().begin()->kind, reflection::ErrorKind::InvalidUtf8);

    // In order: a lead byte without its continuation, an encoded surrogate (U+D800), an overlong
    // form of "/", and a value past U+10FFFF. Accepting whatever has the right lead and
    // continuation bits would let the last three through.
    for (const std::string bad :
         {"\"\xc3\"", "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "\"\xf4\x90\x80\x80\""}) {
        reflection::ErrorContext each;
        EXPECT_FALSE(reflection::parseJson(result, bad, each)) << bad;
    }
}

TEST(ParseJson, UnpairedSurrogateEscapesAreRefusedWithTheirOffset) {
    const struct {
        std::string text;
        std::string message;
    } refused[] = {
        // Two profile keys the writer would both turn into "\ufffd".
        {R"({"\udfaa": 1, "\udfab": 2})", "Unpaired UTF-16 surrogate escape at byte 2"},
        {R"({"a": "x\ud800\u0041"})", "Unpaired UTF-16 surrogate escape at byte 8"},
        {R"(["ok \\", "\ud83c"])", "Unpaired UTF-16 surrogate escape at byte 11"},
        {R"(["\ud83c\ud83c\udfae"])", "Unpaired UTF-16 surrogate escape at byte 2"},
    };
    for (const auto& c : refused) {
        reflection::ErrorContext context("file.json");
        Json::Value result;
        EXPECT_FALSE(reflection::parseJson(result, c.text, context)) << c.text;
        EXPECT_EQ(context.errors(), (Errors{{"file.json", c.message}})) << c.text;
        EXPECT_EQ(context.errors().begin()->kind, reflection::ErrorKind::InvalidUtf8) << c.text;
    }
    // Here the check must not see an error where there is none. A proper pair joins into one
    // character, a doubled backslash is no escape, and text in comments is skipped, including a
    // quote that would otherwise seem to open a string.
    const struct {
        std::string text;
        std::string value;
    } accepted[] = {
        {R"(["\ud83c\udfae"])", "\xf0\x9f\x8e\xae"},
        {R"(["\\udfaa"])", "\\udfaa"},  // an escaped backslash, then plain letters
        {"[\"\\u00e9\"] // \\udfaa in a comment", "\xc3\xa9"},
        {"/* \"\\udfaa */ [\"\\uFFFD\"]", "\xef\xbf\xbd"},
    };
    for (const auto& c : accepted) {
        reflection::ErrorContext context;
        Json::Value result;
        EXPECT_TRUE(reflection::parseJson(result, c.text, context)) << c.text;
        EXPECT_EQ(result[0].asString(), c.value) << c.text;
    }
}

// Each options object loosens or limits one thing for the calls it is passed to.
TEST(ParseJson, OptionsLoosenOneReaderAndTheSizeIsBounded) {
    reflection::JsonParseOptions lenient;
    lenient.allowDuplicateKeys = true;
    reflection::ErrorContext duplicates;
    Json::Value result;
    EXPECT_TRUE(reflection::parseJson(result, R"({"a": 1, "a": 2})", duplicates, lenient));
    // With repeated keys allowed, the last one wins.
    EXPECT_EQ(result["a"].asInt(), 2);

    reflection::JsonParseOptions opaque;
    opaque.allowInvalidText = true;
    reflection::ErrorContext bytes;
    EXPECT_TRUE(reflection::parseJson(result, "[\"\xbd\", \"\\udfaa\"]", bytes, opaque));
    // The invalid byte comes through unchanged, and the lone surrogate escape beside it is let
    // through by the same option.
    EXPECT_EQ(result[0].asString(), "\xbd");

    reflection::JsonParseOptions small;
    // The limit is on the length of the text in bytes: "[1, 2, 3, 4]" has 12 and is refused, "[1,
    // 2]" has 6 and fits.
    small.maxBytes = 8;
    reflection::ErrorContext large("big.json");
    EXPECT_FALSE(reflection::parseJson(result, "[1, 2, 3, 4]", large, small));
    EXPECT_EQ(large.errors(), (Errors{{"big.json",
                                       "JSON text of 12 bytes is larger than the "
                                       "limit of 8 bytes"}}));
    EXPECT_EQ(large.errors().begin()->kind, reflection::ErrorKind::Syntax);
    reflection::ErrorContext fits;
    EXPECT_TRUE(reflection::parseJson(result, "[1, 2]", fits, small));
}

// The first two keys differ only in their last byte. A writer that altered such bytes could merge
// them, and the map read back would be shorter.
TEST(ParseJson, Utf8TextReadsBackEqualAfterWriting) {
    std::map<std::string, std::int32_t> keys{
        {"caf\xc3\xa9", 1}, {"caf\xc3\xa8", 2}, {"\xf0\x9f\x8e\xae", 3}};
    const std::string written = reflection::writeJsonText(reflection::toJson(keys));
    reflection::ErrorContext context;
    std::map<std::string, std::int32_t> read;
    reflection::readJsonText(read, written, context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(read, keys);
}

// readJsonText does not stop at a parse error. It goes on to read the value it got, which is no
// object, so a second error joins the first at the same path. The record keeps its defaults, so a
// caller has to look at the context to tell a failure from an empty document.
TEST(ReadJsonText, ReadsEvenWhenParsingFailed) {
    testrecords::Named value;
    reflection::ErrorContext context("doc");
    reflection::readJsonText(value, "not json", context);
    ASSERT_EQ(context.errors().size(), 2u);
    EXPECT_TRUE(context.errors().count({"doc", "Expected object"}));
    EXPECT_EQ(value, testrecords::Named{});
}

// This form takes a plain pointer and a descriptor, for callers that know the type only at run
// time. The descriptor must match the object behind the pointer.
TEST(ReadJsonText, ReadsThroughADescriptor) {
    testrecords::Named value;
    reflection::ErrorContext context;
    reflection::readJsonText(&value, reflection::typeInfo<testrecords::Named>(),
                             R"({"name":"n","size":2})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(value.name, "n");
    EXPECT_EQ(value.size, 2);
}

}  // namespace
