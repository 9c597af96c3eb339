/*
 * Literal JSON texts are read into AllKinds and a few special records, and both the resulting
 * fields and the recorded errors are compared. The early tests hand a table of rows to runCases,
 * which parses each text and reads it into a fresh record. The later tests prepare a value
 * themselves, because they check what a read leaves in place, which of two matching members it
 * picks or what kind an error has. An error is identified by its path, built from the context's
 * root, ".key" for a member and "[x]" for an array index or map key, together with its message.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using testrecords::AllKinds;
using testrecords::SelectionStrategy;
using Errors = reflection::ErrorContext::Errors;

// One row of a table: the text, the complete set of errors that reading it must give, and an
// optional look at the record afterwards. A null check means that only the errors are compared.
struct ReadCase {
    std::string json;
    Errors errors;
    std::function<void(const AllKinds&)> check;
};

// Each row gets its own context and its own AllKinds, so no value or error carries over from one
// row to the next. The trace adds the row's text to a failure message, which otherwise would point
// only at the shared lines below.
void runCases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.json);
        reflection::ErrorContext context;
        Json::Value json = reflection::parseJson(c.json, context);
        // Rows here must parse, since syntax errors are tested elsewhere. A failure returns from
        // runCases, so the remaining rows are not run. The message is evaluated only on failure,
        // so begin() is not dereferenced on an empty list.
        ASSERT_FALSE(context.hasErrors()) << context.errors().begin()->second;
        AllKinds value;
        reflection::fromJson(value, json, context);
        // The whole list is compared, so one error too many fails a row just as a missing one
        // does. The check below runs for rows with errors too, which lets them state what the
        // field holds after a refused value.
        EXPECT_EQ(context.errors(), c.errors);
        if (c.check) {
            c.check(value);
        }
    }
}

// Signed and unsigned integers share this message, while their wrong-type messages differ.
const std::string range = "Value out of range";

// Each width is tried at its limits and one step past them: 127 fits i8, while 128 is refused and
// leaves the field at 0. Fractions are cut toward zero, so 1.9 gives 1 and -2.9 gives -2. Strings,
// booleans and null are wrong types and are not converted, even when the string holds digits. For
// i64 the first refused value is 9223372036854775808, which is 2^63.
TEST(JsonReader, SignedIntegers) {
    const std::string expected = "Expected integer";
    runCases({
        {R"({"i8":127})", {}, [](const AllKinds& v) { EXPECT_EQ(v.i8, 127); }},
        {R"({"i8":-128})", {}, [](const AllKinds& v) { EXPECT_EQ(v.i8, -128); }},
        {R"({"i8":128})", {{".i8", range}}, [](const AllKinds& v) { EXPECT_EQ(v.i8, 0); }},
        {R"({"i8":-129})", {{".i8", range}}, nullptr},
        {R"({"i8":1.9})", {}, [](const AllKinds& v) { EXPECT_EQ(v.i8, 1); }},
        {R"({"i8":-2.9})", {}, [](const AllKinds& v) { EXPECT_EQ(v.i8, -2); }},
        {R"({"i8":"1"})", {{".i8", expected}}, nullptr},
        {R"({"i8":true})", {{".i8", expected}}, nullptr},
        {R"({"i16":32767,"i32":-2147483648})",
         {},
         [](const AllKinds& v) {
             EXPECT_EQ(v.i16, 32767);
             EXPECT_EQ(v.i32, std::numeric_limits<std::int32_t>::min());
         }},
        {R"({"i16":-32769,"i32":2147483648})", {{".i16", range}, {".i32", range}}, nullptr},
        {R"({"i64":9223372036854775807})",
         {},
         [](const AllKinds& v) { EXPECT_EQ(v.i64, std::numeric_limits<std::int64_t>::max()); }},
        {R"({"i64":-9223372036854775808})",
         {},
         [](const AllKinds& v) { EXPECT_EQ(v.i64, std::numeric_limits<std::int64_t>::min()); }},
        {R"({"i64":9223372036854775808})", {{".i64", range}}, nullptr},
        // The reader goes on after a value it cannot convert.
        {R"({"i32":5,"i64":1e30})",
         {{".i64", range}},
         [](const AllKinds& v) { EXPECT_EQ(v.i32, 5); }},
        {R"({"i64":null})", {{".i64", expected}}, nullptr},
    });
}

// A negative number is out of range, not a wrong type. The sign counts even where cutting the
// fraction would give zero: -0.5 is refused, although 2.5 is read as 2. The real number
// 1.8446744073709552e19 equals 2^64, one more than u64 can hold, so it tests the upper limit from
// the floating-point side.
TEST(JsonReader, UnsignedIntegers) {
    const std::string expected = "Expected non-negative integer";
    runCases({
        {R"({"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615})",
         {},
         [](const AllKinds& v) {
             EXPECT_EQ(v.u8, 255);
             EXPECT_EQ(v.u16, 65535);
             EXPECT_EQ(v.u32, 4294967295u);
             EXPECT_EQ(v.u64, std::numeric_limits<std::uint64_t>::max());
         }},
        {R"({"u8":256,"u16":65536,"u32":4294967296})",
         {{".u8", range}, {".u16", range}, {".u32", range}},
         nullptr},
        {R"({"u32":-1})", {{".u32", range}}, nullptr},
        {R"({"u32":-0.5})", {{".u32", range}}, nullptr},
        {R"({"u32":-3.0})", {{".u32", range}}, nullptr},
        {R"({"u32":2.5})", {}, [](const AllKinds& v) { EXPECT_EQ(v.u32, 2u); }},
        {R"({"u32":"7"})", {{".u32", expected}}, nullptr},
        {R"({"u8":false})", {{".u8", expected}}, nullptr},
        {R"({"u64":-1})", {{".u64", range}}, nullptr},
        {R"({"u64":1.8446744073709552e19})", {{".u64", range}}, nullptr},
        {R"({"u64":null})", {{".u64", expected}}, nullptr},
    });
}

// Integers are accepted for f and d, but neither 1 nor "true" is accepted for b. A number too
// large for float is no error, unlike an integer that does not fit: 1e300 becomes infinity in f. A
// refused string leaves s at its default.
TEST(JsonReader, BoolRealAndString) {
    runCases({
        {R"({"b":true,"f":0.5,"d":-0.25,"s":"text"})",
         {},
         [](const AllKinds& v) {
             EXPECT_TRUE(v.b);
             // 0.5 and -0.25 have exact binary forms, so exact comparison is sound here.
             EXPECT_EQ(v.f, 0.5f);
             EXPECT_EQ(v.d, -0.25);
             EXPECT_EQ(v.s, "text");
         }},
        {R"({"b":1})", {{".b", "Expected boolean value"}}, nullptr},
        {R"({"b":"true"})", {{".b", "Expected boolean value"}}, nullptr},
        {R"({"f":3,"d":18446744073709551615})",
         {},
         [](const AllKinds& v) {
             EXPECT_EQ(v.f, 3.0f);
             // A double cannot hold 2^64 - 1. The value read and the literal here both round to
             // 2^64, so they compare equal.
             EXPECT_EQ(v.d, 18446744073709551615.0);
         }},
        {R"({"f":1e300})", {}, [](const AllKinds& v) { EXPECT_TRUE(std::isinf(v.f)); }},
        {R"({"f":"1"})", {{".f", "Expected floating-point number"}}, nullptr},
        {R"({"d":true})", {{".d", "Expected double-precision floating-point number"}}, nullptr},
        {R"({"s":5})",
         {{".s", "Expected string value"}},
         [](const AllKinds& v) { EXPECT_EQ(v.s, "default"); }},
    });
}

// Names match whatever their case, but only as a whole: "SNAPSHOT" does not stand for SNAPSHOTS.
// "INVALID", which the writer gives for a value without a name, is refused on the way back, and so
// are numbers. A refused value leaves the field at SNAPSHOTS.
TEST(JsonReader, Enums) {
    runCases({
        {R"({"e":"controlled_experiment"})",
         {},
         [](const AllKinds& v) { EXPECT_EQ(v.e, SelectionStrategy::CONTROLLED_EXPERIMENT); }},
        {R"({"e":"SNAPSHOT"})",
         {{".e", "Invalid enum value"}},
         [](const AllKinds& v) { EXPECT_EQ(v.e, SelectionStrategy::SNAPSHOTS); }},
        {R"({"e":"INVALID"})", {{".e", "Invalid enum value"}}, nullptr},
        {R"({"e":0})",
         {{".e", "Expected enum name"}},
         [](const AllKinds& v) { EXPECT_EQ(v.e, SelectionStrategy::SNAPSHOTS); }},
    });
}

// A bad element does not stop its container from being read, and it still takes its place:
// [1,"x",3] gives {1, 0, 3}, so later elements keep their index. A map likewise keeps the key of a
// refused value, with 0 behind it. A container of the wrong JSON type gives one error at the
// member itself.
TEST(JsonReader, OptionalsVectorsAndMaps) {
    runCases({
        {R"({"o":5,"ov":["a"]})",
         {},
         [](const AllKinds& v) {
             // An empty optional never equals a plain value, so this also proves that o is set.
             EXPECT_EQ(v.o, 5);
             EXPECT_EQ(v.ov, std::vector<std::string>{"a"});
         }},
        // The held value is made before it is read, whatever the reading gives.
        {R"({"o":"x"})",
         {{".o", "Expected integer"}},
         [](const AllKinds& v) { EXPECT_EQ(v.o, 0); }},
        {R"({"v":[1,"x",3]})",
         {{".v[1]", "Expected integer"}},
         [](const AllKinds& v) {
             EXPECT_EQ(v.v, (std::vector<std::int32_t>{1, 0, 3}));
         }},
        {R"({"v":{}})", {{".v", "Expected array"}}, nullptr},
        {R"({"bits":[true,false,1]})",
         {{".bits[2]", "Expected boolean value"}},
         [](const AllKinds& v) {
             EXPECT_EQ(v.bits, (std::vector<bool>{true, false, false}));
         }},
        {R"({"bits":"no"})", {{".bits", "Expected array"}}, nullptr},
        {R"({"m":{"x":"y","z":2}})",
         {{".m[x]", "Expected integer"}},
         [](const AllKinds& v) {
             EXPECT_EQ(v.m, (std::map<std::string, std::int32_t>{{"x", 0}, {"z", 2}}));
         }},
        {R"({"m":[]})", {{".m", "Expected object"}}, nullptr},
        {R"({"list":[{"size":"x"},{"name":1}]})",
         {{".list[0].size", "Expected integer"}, {".list[1].name", "Expected string value"}},
         nullptr},
        {R"({"named":{"k":{"nope":3}}})", {{".named[k].nope", "Unknown key"}}, nullptr},
    });
}

// Keys find their member whatever their case, as "Name" and "EXTRA" show. An unknown key is
// reported and the other members are still read. An empty key has a message of its own, and its
// path ends in the bare dot.
TEST(JsonReader, RecordsWithBase) {
    runCases({
        // "name" and "size" are found in the base after the own keys.
        {R"({"r":{"Name":"n","size":3,"EXTRA":false,"label":"l"}})",
         {},
         [](const AllKinds& v) {
             EXPECT_EQ(v.r.name, "n");
             EXPECT_EQ(v.r.size, 3);
             EXPECT_FALSE(v.r.extra);
             EXPECT_EQ(v.r.label, "l");
         }},
        {R"({"r":{"size":"3"}})", {{".r.size", "Expected integer"}}, nullptr},
        {R"({"r":"text"})", {{".r", "Expected object"}}, nullptr},
        {R"({"r":[]})", {{".r", "Expected object"}}, nullptr},
        {R"({"zzz":1,"i32":5})",
         {{".zzz", "Unknown key"}},
         [](const AllKinds& v) { EXPECT_EQ(v.i32, 5); }},
        {R"({"":1})", {{".", "Invalid component entry key, expected string"}}, nullptr},
        {R"({"S":"x"})", {}, [](const AllKinds& v) { EXPECT_EQ(v.s, "x"); }},
    });
}

// The parser keeps "S" and "s" as two keys, yet both lead to the field s. Alone, the second hit is
// reported at ".s". With "a" between them the order is S, a, s, so the unknown key is already
// recorded when the second hit comes and no duplicate is reported. The last value stays in both
// cases.
TEST(JsonReader, MembersNamedAlikeIgnoringCase) {
    runCases({
        // Capitals sort first, so the small-letter member is read last and stays.
        {R"({"S":"fr","s":"de"})",
         {{".s", "Field has multiple values"}},
         [](const AllKinds& v) { EXPECT_EQ(v.s, "de"); }},
        // Only hits read while no error was recorded anywhere are counted.
        {R"({"S":"fr","a":1,"s":"de"})",
         {{".a", "Unknown key"}},
         [](const AllKinds& v) { EXPECT_EQ(v.s, "de"); }},
        // A key followed by a blank is another key.
        {R"({"s ":"x"})", {{".s ", "Unknown key"}}, nullptr},
    });
}

// The root part of a path can come from a callable or from a plain string. An error at the root
// shows that part alone, and nested errors append to it.
TEST(JsonReader, NonObjectRootAndRootPath) {
    reflection::ErrorContext context([] { return std::string("launcher_profiles.json"); });
    Json::Value json(Json::arrayValue);
    AllKinds value;
    reflection::fromJson(value, json, context);
    EXPECT_EQ(context.errors(), (Errors{{"launcher_profiles.json", "Expected object"}}));

    reflection::ErrorContext nested("doc");
    Json::Value withError = reflection::parseJson(R"({"list":[{},{},{"size":true}]})", nested);
    reflection::fromJson(value, withError, nested);
    // The two empty objects before the bad one give no error but are counted, hence the index 2.
    EXPECT_EQ(nested.errors(), (Errors{{"doc.list[2].size", "Expected integer"}}));
}

// Reading merges into the existing value. Members that the text does not name keep what they had,
// and a map does the same for its entries: only "b" changes, from 2 to 5, while "a" stays 1.
TEST(JsonReader, AbsentMembersKeepTheirValues) {
    AllKinds value;
    value.o = 3;
    value.i32 = 9;
    value.m = {{"a", 1}, {"b", 2}};
    reflection::ErrorContext context;
    reflection::readJsonText(value, R"({"m":{"b":5}})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(value.o, 3);
    EXPECT_EQ(value.i32, 9);
    EXPECT_EQ(value.s, "default");
    EXPECT_EQ(value.m, (std::map<std::string, std::int32_t>{{"a", 1}, {"b", 5}}));

    // An explicit null empties the optional, where an absent key had left it at 3.
    reflection::readJsonText(value, R"({"o":null})", context);
    EXPECT_FALSE(value.o.has_value());
}

// An array fixes the length of the vector, but its elements are read into the ones already there.
// Five elements shrink to three: the first takes size 10 and keeps its name "k0", the second is
// untouched, and the third becomes "z" and keeps size 2. Code that needs fresh elements must clear
// the vector before reading.
TEST(JsonReader, ShorterArrayIsReadIntoTheKeptElements) {
    AllKinds value;
    for (int i = 0; i < 5; ++i) {
        testrecords::Named element;
        element.name = "k" + std::to_string(i);
        element.size = i;
        value.list.push_back(element);
    }
    reflection::ErrorContext context;
    reflection::readJsonText(value, R"({"list":[{"size":10},{},{"name":"z"}]})", context);
    EXPECT_FALSE(context.hasErrors());
    // The lines below index the list, so a wrong length has to end the test here.
    ASSERT_EQ(value.list.size(), 3u);
    EXPECT_EQ(value.list[0].name, "k0");
    EXPECT_EQ(value.list[0].size, 10);
    EXPECT_EQ(value.list[1].name, "k1");
    EXPECT_EQ(value.list[2].name, "z");
    EXPECT_EQ(value.list[2].size, 2);

    reflection::readJsonText(value, R"({"list":[]})", context);
    EXPECT_TRUE(value.list.empty());
}

// A record with a string parser accepts a bare string as well as the usual object, and the object
// form is still read member by member.
TEST(JsonReader, FromStringParsers) {
    reflection::ErrorContext context;
    testrecords::IdLike id;
    reflection::readJsonText(id, R"("profile-1")", context);
    EXPECT_EQ(id.id, "profile-1");
    reflection::readJsonText(id, R"({"id":"other"})", context);
    EXPECT_EQ(id.id, "other");

    testrecords::ArgumentLike argument;
    // Old rules and values are put in first, so that anything the parser failed to replace would
    // show up below.
    argument.rules.resize(2);
    argument.value = {"a", "b"};
    reflection::readJsonText(argument, R"("--demo")", context);
    EXPECT_TRUE(argument.rules.empty());
    EXPECT_EQ(argument.value, std::vector<std::string>{"--demo"});
    EXPECT_FALSE(context.hasErrors());

    // Named has no such parser, so a string is refused like other non-objects. The path is empty
    // because this context has no root name.
    testrecords::Named withoutParser;
    reflection::readJsonText(withoutParser, R"("x")", context);
    EXPECT_EQ(context.errors(), (Errors{{"", "Expected object"}}));
}

// The key "old" ends up in current for Migrated, without an error. The same key is unknown to
// MigratedChild, so a derived record that must accept it needs a hook of its own. Its key
// "current" is read as usual.
TEST(JsonReader, PreReadHooksOfTheOwnDescriptorOnly) {
    reflection::ErrorContext context;
    testrecords::Migrated migrated;
    reflection::readJsonText(migrated, R"({"old":3})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(migrated.current, 3);

    testrecords::MigratedChild child;
    reflection::readJsonText(child, R"({"old":3,"current":4})", context);
    EXPECT_EQ(context.errors(), (Errors{{".old", "Unknown key"}}));
    EXPECT_EQ(child.current, 4);
}

// The lookup stops at the record's own member, so the text "big" never reaches the integer in
// Named, which keeps 7 and raises no type error. The writer settles the same clash the other way,
// as EnumsMapsAndBaseRecords in the writer tests shows.
TEST(JsonReader, OwnMemberHidesTheBaseMemberOfTheSameKey) {
    testrecords::Shadowing value;
    reflection::ErrorContext context;
    reflection::readJsonText(value, R"({"size":"big"})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(value.size, "big");
    EXPECT_EQ(value.Named::size, 7);
}

// "KEY" equals neither spelling exactly, so only the match ignoring case is at work. Reordering
// the members of such a record would change which one is filled.
TEST(JsonReader, MembersAlikeIgnoringCaseResolveToTheLaterDeclaration) {
    testrecords::CaseTwins twins;
    reflection::ErrorContext context;
    reflection::readJsonText(twins, R"({"KEY":1})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(twins.lower, 1);
    EXPECT_EQ(twins.upper, 0);
}

// Nothing has described char, so its storage holds no usable description. Reading through it
// changes nothing and records nothing, so the caller gets no sign that the value was skipped.
TEST(JsonReader, UndefinedDescriptorIsPassedOver) {
    const reflection::TypeInfo& undefined = reflection::detail::rawTypeInfoStorage<char>();
    char value = 'x';
    Json::Value json("text");
    reflection::ErrorContext context;
    reflection::fromJson(undefined, &value, json, context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(value, 'x');
}

// The tables above compare paths and messages; this one checks the kind that callers can branch
// on. The last text is an ordinary literal because a raw string would keep \xe9 as four characters
// instead of one byte.
TEST(JsonReader, EachErrorCarriesItsKind) {
    using reflection::ErrorKind;
    const std::pair<std::string, ErrorKind> cases[] = {
        {R"({"zzz":1})", ErrorKind::UnknownKey},
        {R"({"i32":"1"})", ErrorKind::WrongType},
        {R"({"u8":"x"})", ErrorKind::WrongType},
        {R"({"r":[]})", ErrorKind::WrongType},
        {R"({"i8":128})", ErrorKind::OutOfRange},
        {R"({"u32":-1})", ErrorKind::OutOfRange},
        {R"({"e":"NO_SUCH_STRATEGY"})", ErrorKind::InvalidValue},
        {R"({"":1})", ErrorKind::InvalidKey},
        {R"({"S":"fr","s":"de"})", ErrorKind::DuplicateField},
        {R"({"s":)", ErrorKind::Syntax},
        {R"({"s":"x","s":"y"})", ErrorKind::Syntax},
        {"{\"s\":\"caf\xe9\"}", ErrorKind::InvalidUtf8},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        reflection::ErrorContext context;
        AllKinds value;
        Json::Value json;
        // Reading after a failed parse would add "Expected object" as a second error and break the
        // count of one checked below.
        if (reflection::parseJson(json, text, context)) {
            reflection::fromJson(value, json, context);
        }
        ASSERT_EQ(context.errors().size(), 1u);
        EXPECT_EQ(reflection::errorKindName(context.errors().begin()->kind),
                  reflection::errorKindName(kind));
        // Only the first row has nothing but unknown keys, so this must be false there and true
        // for the other rows.
        EXPECT_EQ(context.hasErrorsOtherThan(ErrorKind::UnknownKey), kind != ErrorKind::UnknownKey);
    }
}

// Both errors arise inside nested members, one at "doc.v[1]" and one at "doc.named[a].nope". Their
// kinds must still be right after the list has been copied out of the context.
TEST(JsonReader, KindsSurviveScopesAndCopies) {
    reflection::ErrorContext context("doc");
    AllKinds value;
    reflection::readJsonText(value, R"({"v":[1,"x"],"m":{"k":1},"named":{"a":{"nope":1}}})",
                             context);
    const Errors copied = context.errors();
    ASSERT_EQ(copied.size(), 2u);
    for (const auto& error : copied) {
        // An error unpacks into path and message only; the kind has to be read from the member.
        const auto& [path, message] = error;
        EXPECT_EQ(error.kind, path == "doc.named[a].nope" ? reflection::ErrorKind::UnknownKey
                                                          : reflection::ErrorKind::WrongType)
            << path << ": " << message;
    }
    // The static form works on a copied list without its context. The wrong type in "doc.v[1]"
    // makes it true.
    EXPECT_TRUE(
        reflection::ErrorContext::hasErrorsOtherThan(copied, reflection::ErrorKind::UnknownKey));
}

}  // namespace
