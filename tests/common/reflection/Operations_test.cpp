/*
 * Runs a type descriptor's type-erased operations against real C++ values and then checks those
 * values through their own types. The descriptor comes from typeInfo, and its optional, vector,
 * map or struct details supply functions that take the address of a container or record. Most
 * tests alternate the two views: they change a value through the descriptor and look at it
 * directly, or the reverse. Constructed supplies raw memory where construction itself is under
 * test; elsewhere ordinary locals serve as operands.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using reflection::typeInfo;

// Raw storage for one value, constructed and destroyed through a descriptor.
template <typename T>
class Constructed {
public:
    // The descriptor is kept by reference and used again in the destructor, so it must outlive
    // this object. It must also describe T, since storage_ has the size and alignment of T.
    explicit Constructed(const reflection::TypeInfo& type) : type_(type) {
        type_.construct(storage_);
    }
    ~Constructed() { type_.destroy(storage_); }
    // The array and the T built inside it are different objects at one address, so std::launder is
    // needed to get a pointer that may be used to reach the T.
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    void* address() { return storage_; }

private:
    const reflection::TypeInfo& type_;
    // The bytes have no initialiser, so the zeros and defaults the tests find must come from the
    // descriptor's construct.
    alignas(T) unsigned char storage_[sizeof(T)];
};

TEST(Operations, ConstructGivesValueInitialisedValues) {
    Constructed<testrecords::SelectionStrategy> enumValue(
        typeInfo<testrecords::SelectionStrategy>());
    EXPECT_EQ(static_cast<int>(enumValue.get()), 0);
    Constructed<std::optional<std::string>> optional(typeInfo<std::optional<std::string>>());
    EXPECT_FALSE(optional.get().has_value());
    Constructed<std::uint64_t> number(typeInfo<std::uint64_t>());
    EXPECT_EQ(number.get(), 0u);
    Constructed<testrecords::AllKinds> record(typeInfo<testrecords::AllKinds>());
    EXPECT_EQ(record.get(), testrecords::AllKinds{});
    // Member initialisers run as well: r is an Extended, whose inherited name starts as "unnamed"
    // rather than empty.
    EXPECT_EQ(record.get().r.name, "unnamed");
}

TEST(Operations, Optional) {
    const auto& type = typeInfo<std::optional<std::string>>();
    const auto& info = *type.optionalInfo();
    EXPECT_EQ(info.valueType, &typeInfo<std::string>());
    std::optional<std::string> value = "text";
    // The optional already holds "text"; emplace replaces it with a fresh empty string instead of
    // keeping it.
    info.emplace(&value);
    ASSERT_TRUE(info.hasValue(&value));
    EXPECT_EQ(*value, "");
    EXPECT_EQ(info.get(&value), &*value);
    info.reset(&value);
    // Resetting an optional that is already empty is allowed and leaves it empty.
    info.reset(&value);
    EXPECT_FALSE(info.hasValue(&value));

    // Copy and move follow the four presence cases.
    std::optional<std::string> present = "a";
    std::optional<std::string> empty;
    std::optional<std::string> target = "t";
    type.copy(&target, &empty);
    EXPECT_FALSE(target.has_value());
    type.copy(&target, &present);
    EXPECT_EQ(target, "a");
    std::optional<std::string> source = "moved";
    type.move(&target, &source);
    EXPECT_EQ(target, "moved");
    // A moved-from optional stays engaged. Only the string inside it has been emptied, so presence
    // and content are checked separately.
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(*source, "");
}

TEST(Operations, Vector) {
    const auto& info = *typeInfo<std::vector<testrecords::Named>>().vectorInfo();
    EXPECT_EQ(info.elementSize, sizeof(testrecords::Named));
    std::vector<testrecords::Named> value;
    EXPECT_EQ(info.append(&value), 0u);
    EXPECT_EQ(info.size(&value), 1u);
    EXPECT_EQ(value[0].name, "unnamed");
    value[0].name = "kept";
    // Growing from one element to three keeps element 0 and gives the new ones their defaults, so
    // value[2].size is 7.
    info.resize(&value, 3);
    EXPECT_EQ(value[0].name, "kept");
    EXPECT_EQ(value[2].size, 7);
    EXPECT_EQ(info.element(&value, 2), &value[2]);
    info.resize(&value, 0);
    EXPECT_TRUE(value.empty());

    // std::vector<bool> packs its elements and cannot give out a bool's address, so single bits go
    // through getBit and setBit instead of element.
    const auto& bits = *typeInfo<std::vector<bool>>().vectorInfo();
    std::vector<bool> packed;
    bits.resize(&packed, 2);
    bits.setBit(&packed, 1, true);
    EXPECT_FALSE(bits.getBit(&packed, 0));
    EXPECT_TRUE(bits.getBit(&packed, 1));
}

TEST(Operations, Map) {
    const auto& type = typeInfo<std::map<std::string, testrecords::Named>>();
    const auto& info = *type.mapInfo();
    std::map<std::string, testrecords::Named> value;
    EXPECT_TRUE(info.keys(&value).empty());
    info.insert(&value, "b");
    // The size is moved off its default of 7 so that the second insert of "b" can be seen to leave
    // the existing entry alone.
    static_cast<testrecords::Named*>(info.element(&value, "b"))->size = 1;
    info.insert(&value, "b");
    EXPECT_EQ(value["b"].size, 1);
    info.insert(&value, "B");
    info.insert(&value, "ab");
    EXPECT_EQ(static_cast<testrecords::Named*>(info.element(&value, "ab"))->name, "unnamed");
    // Keys come in the map's own order, which compares characters by value: "B" sorts before the
    // lower-case keys, and "ab" before "b".
    EXPECT_EQ(info.keys(&value), (std::vector<std::string>{"B", "ab", "b"}));
    // A missing key gives a null pointer, so element does not insert as the map's operator[]
    // would.
    EXPECT_EQ(info.element(&value, "absent"), nullptr);
    info.erase(&value, "absent");
    EXPECT_EQ(value.size(), 3u);
    info.erase(&value, "B");
    EXPECT_EQ(value.size(), 2u);

    // The target starts with an entry of its own to show that a move replaces the contents and
    // does not merge them.
    std::map<std::string, testrecords::Named> target{{"old", {}}};
    type.move(&target, &value);
    EXPECT_EQ(target.size(), 2u);
    EXPECT_FALSE(target.count("old"));
    EXPECT_TRUE(value.empty());
}

TEST(Operations, MoveEmptiesStringsButRecordsThatCopyOnMoveKeepTheirValue) {
    const auto& string = typeInfo<std::string>();
    std::string source = "a text longer than the small-string buffer";
    std::string target = "x";
    string.move(&target, &source);
    EXPECT_EQ(target, "a text longer than the small-string buffer");
    EXPECT_TRUE(source.empty());

    testrecords::CopiesOnMove copies;
    copies.text = "kept";
    testrecords::CopiesOnMove copyTarget;
    // CopiesOnMove declares copy operations and no move operations, so moving it falls back to
    // copying and the source keeps its text.
    typeInfo<testrecords::CopiesOnMove>().move(&copyTarget, &copies);
    EXPECT_EQ(copyTarget.text, "kept");
    EXPECT_EQ(copies.text, "kept");

    // Inside an enclosing record only that member keeps its value.
    testrecords::HoldsCopiesOnMove holder;
    holder.settings.text = "settings";
    holder.other = "a text longer than the small-string buffer";
    testrecords::HoldsCopiesOnMove holderTarget;
    typeInfo<testrecords::HoldsCopiesOnMove>().move(&holderTarget, &holder);
    EXPECT_EQ(holderTarget.settings.text, "settings");
    EXPECT_EQ(holderTarget.other, "a text longer than the small-string buffer");
    EXPECT_EQ(holder.settings.text, "settings");
    EXPECT_TRUE(holder.other.empty());
}

TEST(Operations, AssigningAValueToItselfChangesNothing) {
    testrecords::AllKinds value;
    value.s = "same";
    value.list.resize(2);
    const auto& type = typeInfo<testrecords::AllKinds>();
    type.copy(&value, &value);
    // A standard container moved onto itself may end up with unspecified contents, so keeping
    // "same" and both list elements is a promise of the descriptor's move.
    type.move(&value, &value);
    EXPECT_EQ(value.s, "same");
    EXPECT_EQ(value.list.size(), 2u);
    std::string text = "self";
    typeInfo<std::string>().move(&text, &text);
    EXPECT_EQ(text, "self");
}

TEST(Operations, FromStringParserReplacesTheWholeRecord) {
    testrecords::ArgumentLike argument;
    // Three rules are put in first so that a parser which merely added its value would leave them
    // behind and fail the check.
    argument.rules.resize(3);
    const auto& info = *typeInfo<testrecords::ArgumentLike>().structInfo();
    ASSERT_TRUE(info.fromStringParser.has_value());
    (*info.fromStringParser)(argument, "-Xmx2G");
    EXPECT_TRUE(argument.rules.empty());
    EXPECT_EQ(argument.value, std::vector<std::string>{"-Xmx2G"});
}

}  // namespace
