/*
 * Checks that plain types, which don't derive from a reflection base, can be described afterwards
 * and then behave like other reflected records. The descriptions are given by macros or, for
 * Flattened, by a hand-written specialization that picks its own keys. The tests first look at the
 * descriptors, then use them for reading, writing, string parsing, hooks and objects known just by
 * their type descriptor.
 */
#include "common/src/reflection/Reflection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain types described after their declaration get the same descriptors as
// records that declare their members themselves.
namespace described {

enum class Mode : std::int32_t { Off = 0, On, Auto };

struct Plain {
    std::string name = "plain";
    std::int32_t count = 1;
};

// Covers a base link, an enum field and a nested container of records in one type.
struct Derived : Plain {
    Mode mode = Mode::Auto;
    std::optional<std::vector<Plain>> children;
};

// Two members of the base listed for a record that is not a reflected base.
struct Flattened : Plain {
    bool flag = false;
};

struct Bare {
    std::string value;
};

}  // namespace described

VANTOR_REFLECT_ENUM(described::Mode, "Mode", Off, On, Auto)
VANTOR_REFLECT_RECORD(described::Plain, name, count)
VANTOR_REFLECT_DERIVED(described::Derived, described::Plain, mode, children)
template <>
struct reflection::RecordDescription<described::Flattened> {
    using Base = void;
    // Base is void, so nothing is inherited and the base member has to be listed here, under the
    // key "label". The expression &described::Flattened::name has the type of a pointer to a
    // member of Plain, so makeField must cope with a member that belongs to a base class.
    static constexpr auto fields() {
        return std::tuple{makeField("label", &described::Flattened::name),
                          makeField("flag", &described::Flattened::flag)};
    }
};
VANTOR_REFLECT_RECORD(described::Bare, value)
template <>
struct reflection::FromString<described::Bare> {
    static void parse(described::Bare& record, const std::string& text) { record.value = text; }
};

namespace {

using Errors = reflection::ErrorContext::Errors;

// Gives the record's own keys in listed order, without those of its base. The type must be a
// struct, since structInfo() is used unchecked.
std::vector<std::string> keysOf(const reflection::TypeInfo& type) {
    std::vector<std::string> keys;
    for (const auto& field : type.structInfo()->fields) {
        keys.push_back(field.key);
    }
    return keys;
}

TEST(Description, RecordsGetDescriptorsWithTheirBaseLink) {
    const reflection::TypeInfo& derived = reflection::typeInfo<described::Derived>();
    const reflection::TypeInfo& plain = reflection::typeInfo<described::Plain>();
    EXPECT_EQ(derived.kind, reflection::TypeKind::Struct);
    EXPECT_EQ(keysOf(derived), (std::vector<std::string>{"mode", "children"}));
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"name", "count"}));
    EXPECT_EQ(derived.structInfo()->base, plain.structInfo());
    // An enum field is stored as its underlying integer, so its storage type is the descriptor of
    // int32, not that of Mode.
    EXPECT_EQ(derived.structInfo()->fields[0].storageType, &reflection::typeInfo<std::int32_t>());

    const reflection::TypeInfo& flattened = reflection::typeInfo<described::Flattened>();
    EXPECT_EQ(keysOf(flattened), (std::vector<std::string>{"label", "flag"}));
    // name is the first member of Plain, which sits at the start of Flattened, so its offset is 0
    // there too.
    EXPECT_EQ(flattened.structInfo()->fields[0].offset, 0u);
}

TEST(Description, ReadAndWrittenLikeDeclaredRecords) {
    described::Derived value;
    reflection::ErrorContext context("doc");
    // Neither keys nor enum names depend on case: "NAME" and "on" are found. The bad count is
    // reported with its full path, while the child itself stays in the list with its defaults
    // "plain" and 1.
    reflection::readJsonText(value, R"({"NAME":"n","mode":"on","children":[{"count":"x"}]})",
                             context);
    EXPECT_EQ(context.errors(), (Errors{{"doc.children[0].count", "Expected integer"}}));
    EXPECT_EQ(value.name, "n");
    EXPECT_EQ(value.mode, described::Mode::On);
    ASSERT_TRUE(value.children.has_value());
    EXPECT_EQ(value.children->at(0).name, "plain");
    // Base fields are written into the same object as the derived ones, so count and name stand
    // between and after children and mode by alphabet.
    EXPECT_EQ(reflection::writeJsonText(reflection::toJson(value)),
              "{\n\t\"children\" : \n\t[\n\t\t{\n\t\t\t\"count\" : 1,\n\t\t\t\"name\" : "
              "\"plain\"\n\t\t}\n\t],\n\t\"count\" : 1,\n\t\"mode\" : \"On\",\n\t\"name\" : "
              "\"n\"\n}");

    described::Flattened flattened;
    // The context still holds the error from the first read, so the check looks for one pair
    // instead of comparing the whole set. "name" is unknown because the description replaces that
    // key with "label".
    reflection::readJsonText(flattened, R"({"label":"l","name":"x"})", context);
    EXPECT_TRUE(context.errors().count({"doc.name", "Unknown key"}));
    EXPECT_EQ(flattened.name, "l");
}

TEST(Description, FromStringAndHooks) {
    described::Bare bare;
    reflection::ErrorContext context;
    // The whole document is a string here, so the string parser also applies at the root.
    reflection::readJsonText(bare, R"("text")", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(bare.value, "text");

    // Hooks are held in a list for the type and see the raw JSON before fields are matched.
    // Renaming the key at that point keeps "legacyName" from being reported as unknown.
    reflection::preReadHooks<described::Plain>().push_back([](Json::Value& json) {
        if (json.isObject() && json.isMember("legacyName")) {
            json["name"] = json["legacyName"];
            json.removeMember("legacyName");
        }
    });
    described::Plain plain;
    reflection::readJsonText(plain, R"({"legacyName":"old"})", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(plain.name, "old");
}

TEST(Description, EnumsAndTypeErasedValues) {
    EXPECT_EQ(reflection::enumName<described::Mode>(), "Mode");
    EXPECT_EQ(reflection::enumToString(described::Mode::Auto), "Auto");
    EXPECT_EQ(reflection::enumToString(static_cast<described::Mode>(7)), "INVALID");
    described::Mode mode = described::Mode::Off;
    // The name is matched without regard to case; starting from Off shows that the call really
    // stored Auto.
    EXPECT_TRUE(reflection::enumFromString(mode, "AUTO"));
    EXPECT_EQ(mode, described::Mode::Auto);
    const auto entries = reflection::enumEntries<described::Mode>();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2], (std::pair<std::string_view, std::int64_t>{"Auto", 2}));

    // Creation runs the defaults of both Derived and its base, giving Auto and 1.
    reflection::StructPtr ptr(reflection::typeInfo<described::Derived>());
    auto* derived = ptr.as<described::Derived>();
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->mode, described::Mode::Auto);
    EXPECT_EQ(derived->count, 1);
    // This overload takes a descriptor and an object pointer, so the caller needs no static type.
    // The two must belong together.
    EXPECT_EQ(reflection::toJson(*ptr.type(), ptr.object())["mode"].asString(), "Auto");
}

}  // namespace
