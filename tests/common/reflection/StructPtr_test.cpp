/*
 * Exercises a pointer that owns a record known at run time by its descriptor. Building one from a
 * descriptor constructs the record; access goes through as with a matching type, or through object
 * and type together. Counted tallies constructions and destructions to show that moves hand over
 * the same record and that each is destroyed once.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace structptrtest {

// Counts its constructions and destructions.
struct Counted : reflection::ReflectedStruct {
    REFLECT_RECORD(Counted);
    REFLECT_FIELD(std::int32_t, value){5};
    // The tallies are shared by all Counted objects in the process, so a test must reset them
    // before counting.
    static inline int constructed = 0;
    static inline int destroyed = 0;
    Counted() { ++constructed; }
    Counted(const Counted& other) : reflection::ReflectedStruct(), value(other.value) {
        ++constructed;
    }
    Counted& operator=(const Counted&) = default;
    ~Counted() { ++destroyed; }
};

// Asks for more than ordinary allocation usually guarantees, so the pointer has to honour the
// alignment given in the descriptor.
struct alignas(64) OverAligned : reflection::ReflectedStruct {
    REFLECT_RECORD(OverAligned);
    REFLECT_FIELD(std::int32_t, x){3};
};

}  // namespace structptrtest

namespace {

using structptrtest::Counted;

TEST(StructPtr, HoldsAValueWithItsDefaults) {
    reflection::StructPtr ptr(reflection::typeInfo<testrecords::AllKinds>());
    ASSERT_TRUE(ptr);
    EXPECT_EQ(ptr.type(), &reflection::typeInfo<testrecords::AllKinds>());
    auto* record = ptr.as<testrecords::AllKinds>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(*record, testrecords::AllKinds{});
    // Asking for another type gives null instead of a wrongly typed pointer.
    EXPECT_EQ(ptr.as<testrecords::Named>(), nullptr);

    reflection::StructPtr aligned(reflection::typeInfo<structptrtest::OverAligned>());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.object()) % 64, 0u);
    EXPECT_EQ(aligned.as<structptrtest::OverAligned>()->x, 3);

    reflection::StructPtr empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.type(), nullptr);
}

TEST(StructPtr, MovesWithoutCopyingAndDestroysOnce) {
    const auto& type = reflection::typeInfo<Counted>();
    // Reset after the typeInfo call, because registration may construct a Counted of its own and
    // would spoil the counts.
    Counted::constructed = 0;
    Counted::destroyed = 0;
    {
        reflection::StructPtr first(type);
        first.as<Counted>()->value = 9;
        reflection::StructPtr second(std::move(first));
        EXPECT_FALSE(first);
        // A moved-from pointer tests false but still reports its type, unlike a
        // default-constructed one, whose type is null.
        EXPECT_EQ(first.type(), &type);
        EXPECT_EQ(second.as<Counted>()->value, 9);
        EXPECT_EQ(Counted::constructed, 1);

        reflection::StructPtr third(type);
        third = std::move(second);  // destroys the value third held
        EXPECT_EQ(Counted::destroyed, 1);
        EXPECT_EQ(third.as<Counted>()->value, 9);
        EXPECT_FALSE(second);

        // Going through a reference makes this a move onto itself without the compiler seeing it
        // plainly. The record must be neither destroyed nor lost.
        auto& alias = third;
        third = std::move(alias);
        EXPECT_EQ(third.as<Counted>()->value, 9);
        EXPECT_EQ(Counted::destroyed, 1);
    }
    // Two records were made, for first and third. One was destroyed by the assignment and the
    // other at the end of the block; second never had one built for it.
    EXPECT_EQ(Counted::constructed, 2);
    EXPECT_EQ(Counted::destroyed, 2);
}

TEST(StructPtr, ReadAndWrittenThroughItsDescriptor) {
    reflection::StructPtr ptr(reflection::typeInfo<testrecords::Named>());
    reflection::ErrorContext context;
    reflection::readJsonText(ptr.object(), *ptr.type(), R"({"name":"n"})", context);
    EXPECT_FALSE(context.hasErrors());
    const Json::Value json = reflection::toJson(*ptr.type(), ptr.object());
    EXPECT_EQ(json["name"].asString(), "n");
    // The JSON gave just a name, so size still has its default of 7.
    EXPECT_EQ(json["size"].asInt(), 7);
}

}  // namespace
