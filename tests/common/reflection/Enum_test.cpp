/*
 * Checks how enums are described by macros and converted between names and numbers. One set of
 * tests uses the descriptor's entries for lookups in both directions, another covers values given
 * by initialisers and an enum nested in a class. The last test goes below that, to the helper that
 * reads a stored integer of some width and returns it as a signed 64-bit number.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace enumtest {

// The nested form of the macro is used because this enum is declared inside a class.
struct Holder {
    REFLECT_NESTED_ENUM(Inner, Left, Right);
};

}  // namespace enumtest

namespace {

using testrecords::SelectionStrategy;
using testrecords::Spaced;

TEST(Enum, NamesValuesAndEntries) {
    const reflection::EnumTypeInfo& info = *reflection::typeInfo<SelectionStrategy>().enumInfo();
    EXPECT_EQ(info.name(), "SelectionStrategy");
    EXPECT_EQ(&info.underlyingType(), &reflection::typeInfo<std::int32_t>());
    const auto& entries = info.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "STABLE_VERSIONS");
    EXPECT_EQ(entries[1].name, "SNAPSHOTS");
    EXPECT_EQ(entries[2].name, "CONTROLLED_EXPERIMENT");
    // Without initialisers the values count up from 0, so an entry's position equals its value.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].value, static_cast<std::int64_t>(i));
    }
    // The same vector comes back on a second call, so a reference to it can be kept and compared.
    EXPECT_EQ(&info.entries(), &entries);
    EXPECT_EQ(info.toString(1), "SNAPSHOTS");
    // 3 is one past the last entry and -1 is before the first; a number without a name gives
    // "INVALID" and no failure.
    EXPECT_EQ(info.toString(3), "INVALID");
    EXPECT_EQ(info.toString(-1), "INVALID");
    // Only the low 32 bits count.
    EXPECT_EQ(info.toString((std::int64_t{1} << 32) + 2), "CONTROLLED_EXPERIMENT");
}

TEST(Enum, FromStringIgnoresCaseAndNeedsTheWholeName) {
    SelectionStrategy value = SelectionStrategy::STABLE_VERSIONS;
    EXPECT_TRUE(reflection::enumFromString(value, "snapshots"));
    EXPECT_EQ(value, SelectionStrategy::SNAPSHOTS);
    // A prefix, a trailing space and an empty text are all refused: the text isn't trimmed or
    // completed.
    EXPECT_FALSE(reflection::enumFromString(value, "SNAPSHOT"));
    EXPECT_FALSE(reflection::enumFromString(value, "SNAPSHOTS "));
    EXPECT_FALSE(reflection::enumFromString(value, ""));
    // The arguments may come in either order. The value was SNAPSHOTS before this call, so the
    // check shows that it was written.
    EXPECT_TRUE(reflection::enumFromString("stable_versions", value));
    EXPECT_EQ(value, SelectionStrategy::STABLE_VERSIONS);
    EXPECT_TRUE(reflection::enumFromString(value, "SNAPSHOTS"));
    EXPECT_EQ(value, SelectionStrategy::SNAPSHOTS);
    EXPECT_EQ(reflection::enumToString(SelectionStrategy::CONTROLLED_EXPERIMENT),
              "CONTROLLED_EXPERIMENT");
}

TEST(Enum, DeclaratorsWithInitialisers) {
    EXPECT_EQ(static_cast<int>(Spaced::First), 2);
    // Third has no initialiser and follows Second, which is 5, so it becomes 6. The entries must
    // hold these values, not their positions 0 to 2.
    EXPECT_EQ(static_cast<int>(Spaced::Third), 6);
    const auto& entries = reflection::typeInfo<Spaced>().enumInfo()->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "First");
    EXPECT_EQ(entries[0].value, 2);
    EXPECT_EQ(entries[1].name, "Second");
    EXPECT_EQ(entries[1].value, 5);
    EXPECT_EQ(entries[2].name, "Third");
    EXPECT_EQ(entries[2].value, 6);
    Spaced value = Spaced::First;
    EXPECT_TRUE(reflection::enumFromString(value, "second"));
    EXPECT_EQ(value, Spaced::Second);
    EXPECT_EQ(reflection::enumToString(Spaced::Third), "Third");

    // The name ends at the first space or '=', whichever comes first. A leading space therefore
    // leaves nothing, so a declarator has to arrive without one.
    EXPECT_EQ(reflection::detail::cutDeclarator("A = 2"), "A");
    EXPECT_EQ(reflection::detail::cutDeclarator("B=3"), "B");
    EXPECT_EQ(reflection::detail::cutDeclarator("C"), "C");
    EXPECT_EQ(reflection::detail::cutDeclarator(" D"), "");
}

TEST(Enum, NestedInAClass) {
    EXPECT_EQ(reflection::enumToString(enumtest::Holder::Inner::Right), "Right");
    // The name is the bare "Inner", without the enclosing class.
    EXPECT_EQ(reflection::typeInfo<enumtest::Holder::Inner>().enumInfo()->name(), "Inner");
}

TEST(Enum, StoredIntegersReadAsSigned64Bits) {
    using reflection::detail::enumValueAsInt64;
    using reflection::detail::rawTypeInfoStorage;
    // The signed and unsigned values of one width share the same bits, so the type descriptor must
    // decide how they are widened: eight set bits give -1 as int8 and 255 as uint8.
    const std::int8_t minusOne8 = -1;
    const std::uint8_t max8 = 255;
    const std::int16_t minusOne16 = -1;
    const std::uint16_t max16 = 65535;
    const std::int32_t minusOne32 = -1;
    const std::uint32_t max32 = 4294967295u;
    const std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
    const double notAnInteger = 5.0;
    EXPECT_EQ(enumValueAsInt64(&minusOne8, rawTypeInfoStorage<std::int8_t>()), -1);
    EXPECT_EQ(enumValueAsInt64(&max8, rawTypeInfoStorage<std::uint8_t>()), 255);
    EXPECT_EQ(enumValueAsInt64(&minusOne16, rawTypeInfoStorage<std::int16_t>()), -1);
    EXPECT_EQ(enumValueAsInt64(&max16, rawTypeInfoStorage<std::uint16_t>()), 65535);
    EXPECT_EQ(enumValueAsInt64(&minusOne32, rawTypeInfoStorage<std::int32_t>()), -1);
    EXPECT_EQ(enumValueAsInt64(&max32, rawTypeInfoStorage<std::uint32_t>()), 4294967295);
    // The largest unsigned 64-bit value doesn't fit the signed result; its bits are kept and read
    // as -1.
    EXPECT_EQ(enumValueAsInt64(&max64, rawTypeInfoStorage<std::uint64_t>()), -1);
    // A type that isn't an integer gives 0 instead of a converted 5.
    EXPECT_EQ(enumValueAsInt64(&notAnInteger, rawTypeInfoStorage<double>()), 0);
}

}  // namespace
