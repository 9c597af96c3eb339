/*
 * Checks what registering a record leaves in its descriptor, and that this happens once however
 * the type is first reached. Asking typeInfo for a type registers it along with the types its
 * members need; the tests then follow the links from fields to element types and bases.
 * Descriptors are shared by the whole process, so tests about first use have records of their own,
 * and the failing registration runs in a separate process. Several tests also read JSON, to show
 * that the registered entries work and are not merely present.
 */
#include "common/src/reflection/Reflection.h"
#include "tests/common/reflection/TestRecords.h"

#include <gtest/gtest.h>

#include <json/writer.h>
#include <cstdlib>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace registrationtest {

// Each record here is asked for by one test only, so that test sees its first use.
struct ReachedThroughVector : reflection::ReflectedStruct {
    REFLECT_RECORD(ReachedThroughVector);
    REFLECT_FIELD(std::string, a);
    REFLECT_FIELD(std::string, b);
};
struct ReachedThroughMap : reflection::ReflectedStruct {
    REFLECT_RECORD(ReachedThroughMap);
    REFLECT_FIELD(std::int32_t, c){};
};
struct ReachedThroughOptional : reflection::ReflectedStruct {
    REFLECT_RECORD(ReachedThroughOptional);
    REFLECT_FIELD(bool, d){};
};
// Names the three ReachedThrough records as contents of containers and never as direct members.
// The last one sits two layers deep, in a vector inside an optional.
struct Outer : reflection::ReflectedStruct {
    REFLECT_RECORD(Outer);
    REFLECT_FIELD(std::vector<ReachedThroughVector>, list);
    REFLECT_FIELD(std::map<std::string, ReachedThroughMap>, map);
    REFLECT_FIELD(std::optional<std::vector<ReachedThroughOptional>>, maybe);
};

// Raced holds this record in a vector, a map and an optional, so one registration of Raced reaches
// it by three routes.
struct RacedInner : reflection::ReflectedStruct {
    REFLECT_RECORD(RacedInner);
    REFLECT_FIELD(std::string, x);
    REFLECT_FIELD(std::int64_t, y){};
};
struct RacedBase : reflection::ReflectedStruct {
    REFLECT_RECORD(RacedBase);
    REFLECT_FIELD(std::string, baseField);
};
// Mixes a base, an enum, plain values and containers so that registration has many steps in which
// threads could meet. Eight entries are its own; baseField belongs to RacedBase.
struct Raced : RacedBase {
    REFLECT_RECORD(Raced, RacedBase);
    REFLECT_FIELD(std::int32_t, f0){};
    REFLECT_FIELD(std::string, f1);
    REFLECT_FIELD(std::vector<RacedInner>, f2);
    REFLECT_FIELD(std::map<std::string, RacedInner>, f3);
    REFLECT_FIELD(std::optional<RacedInner>, f4);
    REFLECT_FIELD(testrecords::SelectionStrategy, f5){};
    REFLECT_FIELD(double, f6){};
    REFLECT_FIELD(std::vector<std::string>, f7);
};

// Its first construction, the one registration makes, fails.
struct FailsOnce : reflection::ReflectedStruct {
    REFLECT_RECORD(FailsOnce);
    REFLECT_FIELD(std::int32_t, x){};
    static inline bool fail = true;
    FailsOnce() {
        // std::exchange clears the flag before the throw, so just one construction per process
        // fails and a later one would succeed.
        if (std::exchange(fail, false)) {
            throw std::runtime_error("out of memory");
        }
    }
};

// A record may hold itself through a container.
struct Tree : reflection::ReflectedStruct {
    REFLECT_RECORD(Tree);
    REFLECT_FIELD(std::string, name);
    // Tree is still incomplete at this point. std::vector permits that for its element type as
    // long as Tree is complete before the vector's members are used.
    REFLECT_FIELD(std::vector<Tree>, children);
};

}  // namespace registrationtest

namespace {

using reflection::TypeKind;
using reflection::detail::rawTypeInfoStorage;

// Lists the record's own entries in stored order. Inherited keys do not appear, because the base
// is not followed.
std::vector<std::string> keysOf(const reflection::StructTypeInfo& info) {
    std::vector<std::string> keys;
    for (const auto& field : info.fields) {
        keys.push_back(field.key);
    }
    return keys;
}

TEST(Registration, RecordEntriesInDeclarationOrder) {
    const reflection::TypeInfo& type = reflection::typeInfo<testrecords::WithPlainMember>();
    EXPECT_EQ(type.kind, TypeKind::Struct);
    EXPECT_EQ(type.size, sizeof(testrecords::WithPlainMember));
    EXPECT_EQ(type.alignment, alignof(testrecords::WithPlainMember));
    const reflection::StructTypeInfo& info = *type.structInfo();
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{"before", "os.version", "default"}));
    testrecords::WithPlainMember sample;
    // Measures a member's distance in bytes from the start of a live object, which gives expected
    // offsets without relying on the registration being tested.
    const auto offsetOf = [&](const void* member) {
        return static_cast<std::size_t>(static_cast<const char*>(member) -
                                        reinterpret_cast<const char*>(&sample));
    };
    EXPECT_EQ(info.fields[0].offset, offsetOf(&sample.before));
    // The plain int notReflected lies between the first two entries. It has no entry, yet its
    // space must be counted in this offset.
    EXPECT_EQ(info.fields[1].offset, offsetOf(&sample.osVersion));
    EXPECT_EQ(info.fields[2].offset, offsetOf(&sample.fallback));
    EXPECT_EQ(info.base, nullptr);
    EXPECT_FALSE(info.fromStringParser.has_value());

    // Asking again adds nothing.
    reflection::detail::TypeRegistrar<testrecords::WithPlainMember>{};
    // Both forms of registration are repeated on a finished type. A second run would append the
    // same fields again and raise the count from 3 to 6.
    reflection::detail::ensureRegistered<testrecords::WithPlainMember>();
    EXPECT_EQ(info.fields.size(), 3u);
    EXPECT_EQ(&reflection::typeInfo<testrecords::WithPlainMember>(), &type);
}

TEST(Registration, EntryDescriptorsAndKeys) {
    const reflection::StructTypeInfo& info =
        *reflection::typeInfo<testrecords::AllKinds>().structInfo();
    for (const reflection::FieldInfo& field : info.fields) {
        SCOPED_TRACE(field.key);
        EXPECT_TRUE(field.alternativeKey.empty());
        EXPECT_EQ(field.flags, 0u);
        // The enum member is the one whose two descriptors differ: type names the enum, while
        // storageType is the 32-bit integer that holds it. For the other members both point to the
        // same descriptor.
        if (field.key == "e") {
            EXPECT_EQ(field.type, &reflection::typeInfo<testrecords::SelectionStrategy>());
            EXPECT_EQ(field.storageType, &reflection::typeInfo<std::int32_t>());
        } else {
            EXPECT_EQ(field.type, field.storageType);
        }
    }
    // Lookup ignores letter case but does not trim, so "LIST" finds the field and "list " with a
    // trailing space does not.
    const auto found = reflection::findField(info, "LIST");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->field().key, "list");
    EXPECT_FALSE(reflection::findField(info, "list ").has_value());
    EXPECT_EQ(reflection::typeInfo<std::vector<testrecords::Named>>().vectorInfo()->elementType,
              &reflection::typeInfo<testrecords::Named>());
}

TEST(Registration, BaseLinkAndOwnEntriesOnly) {
    const reflection::StructTypeInfo& derived =
        *reflection::typeInfo<testrecords::Extended>().structInfo();
    const reflection::StructTypeInfo& base =
        *reflection::typeInfo<testrecords::Named>().structInfo();
    EXPECT_EQ(derived.base, &base);
    EXPECT_EQ(keysOf(derived), (std::vector<std::string>{"extra", "label"}));
    EXPECT_EQ(keysOf(base), (std::vector<std::string>{"name", "size"}));
    const auto found = reflection::findField(derived, "Name");
    ASSERT_TRUE(found.has_value());
    // The owner tells which record in the chain holds the entry. Here it is the base, because
    // Extended has no name entry of its own.
    EXPECT_EQ(found->owner, &base);
}

TEST(Registration, TypesReachedThroughContainersAreComplete) {
    using namespace registrationtest;
    const reflection::TypeInfo& outer = reflection::typeInfo<Outer>();
    ASSERT_EQ(outer.structInfo()->fields.size(), 3u);
    // These come from rawTypeInfoStorage because typeInfo would register the record on the spot
    // and hide the fact that registering Outer had missed it.
    const reflection::TypeInfo& viaVector = rawTypeInfoStorage<ReachedThroughVector>();
    const reflection::TypeInfo& viaMap = rawTypeInfoStorage<ReachedThroughMap>();
    const reflection::TypeInfo& viaOptional = rawTypeInfoStorage<ReachedThroughOptional>();
    // Asserted before the details are followed, since an undefined descriptor has a null detail.
    ASSERT_TRUE(viaVector.isDefined());
    ASSERT_TRUE(viaMap.isDefined());
    ASSERT_TRUE(viaOptional.isDefined());
    EXPECT_EQ(keysOf(*viaVector.structInfo()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keysOf(*viaMap.structInfo()), (std::vector<std::string>{"c"}));
    EXPECT_EQ(keysOf(*viaOptional.structInfo()), (std::vector<std::string>{"d"}));
    // Follows the member maybe through each layer, from optional to vector to element, and must
    // arrive at the very descriptor checked above, not at an equal one.
    EXPECT_EQ(
        outer.structInfo()->fields[2].type->optionalInfo()->valueType->vectorInfo()->elementType,
        &viaOptional);
}

TEST(Registration, IdentityOnlyAndUndefinedDescriptors) {
    // Called for its effect: registering AllKinds must leave the narrow integer and float
    // descriptors undefined even though its members use them.
    reflection::typeInfo<testrecords::AllKinds>();  // has members of these types
    const reflection::TypeInfo* identityOnly[] = {
        &rawTypeInfoStorage<std::int8_t>(),  &rawTypeInfoStorage<std::uint8_t>(),
        &rawTypeInfoStorage<std::int16_t>(), &rawTypeInfoStorage<std::uint16_t>(),
        &rawTypeInfoStorage<float>(),        &reflection::emptyStructInfo,
        &rawTypeInfoStorage<char>()};
    for (const reflection::TypeInfo* type : identityOnly) {
        // Such a descriptor serves through its address alone. Its kind reads Primitive even though
        // nothing was filled in, so isDefined has to be asked before kind or size is relied on.
        EXPECT_FALSE(type->isDefined());
        EXPECT_EQ(type->kind, TypeKind::Primitive);
        EXPECT_EQ(type->size, 0u);
        EXPECT_EQ(type->detail, nullptr);
    }
    EXPECT_EQ(&rawTypeInfoStorage<std::int8_t>(), identityOnly[0]);
    // Asking through typeInfo gives the same undefined object and does not fill it in.
    EXPECT_EQ(&reflection::typeInfo<float>(), identityOnly[4]);
    const reflection::TypeInfo* defined[] = {
        &reflection::typeInfo<bool>(),          &reflection::typeInfo<std::int32_t>(),
        &reflection::typeInfo<std::uint32_t>(), &reflection::typeInfo<std::int64_t>(),
        &reflection::typeInfo<std::uint64_t>(), &reflection::typeInfo<double>(),
        &reflection::typeInfo<std::string>()};
    for (const reflection::TypeInfo* type : defined) {
        EXPECT_TRUE(type->isDefined());
        EXPECT_EQ(type->kind, TypeKind::Primitive);
        EXPECT_GT(type->size, 0u);
    }
}

TEST(Registration, RecordsAlikeAreDistinctTypes) {
    EXPECT_NE(&reflection::typeInfo<testrecords::TwinA>(),
              &reflection::typeInfo<testrecords::TwinB>());
    // The struct details must differ too, or fields and hooks added to one twin would show up in
    // the other.
    EXPECT_NE(reflection::typeInfo<testrecords::TwinA>().structInfo(),
              reflection::typeInfo<testrecords::TwinB>().structInfo());
    EXPECT_NE(&reflection::typeInfo<std::vector<testrecords::TwinA>>(),
              &reflection::typeInfo<std::vector<testrecords::TwinB>>());
}

TEST(Registration, ParserAndHookInstalledOnce) {
    const auto& id = *reflection::typeInfo<testrecords::IdLike>().structInfo();
    EXPECT_TRUE(id.fromStringParser.has_value());
    EXPECT_TRUE(id.preReadHooks.empty());
    const auto& migrated = *reflection::typeInfo<testrecords::Migrated>().structInfo();
    // The count is 1 because the record declares a static reflectPreRead, which registration picks
    // up by itself.
    EXPECT_EQ(migrated.preReadHooks.size(), 1u);
    // The child inherits the static hook but does not run it.
    const auto& child = *reflection::typeInfo<testrecords::MigratedChild>().structInfo();
    // MigratedChild::reflectPreRead also names a valid function, through inheritance, so an empty
    // list shows that finding the name is not enough to install it.
    EXPECT_TRUE(child.preReadHooks.empty());
    reflection::detail::TypeRegistrar<testrecords::IdLike>{};
    EXPECT_EQ(migrated.preReadHooks.size(), 1u);
}

TEST(Registration, AddedHookRunsBeforeReading) {
    // The hook takes the JSON by reference and may replace it before fields are read: 12 becomes
    // {"x":12}. The number is copied into the new object before json is overwritten, and values
    // that are not numeric pass unchanged.
    reflection::addPreReadHook<testrecords::TwinA>([](Json::Value& json) {
        if (json.isNumeric()) {
            Json::Value object(Json::objectValue);
            object["x"] = json;
            json = object;
        }
    });
    testrecords::TwinA value;
    reflection::ErrorContext context;
    reflection::readJsonText(value, "12", context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(value.x, 12);
}

TEST(Registration, InterruptedRegistrationIsNotRepeated) {
    // Registration happens once per process, so the first use runs in a
    // fresh process of its own, whatever this one ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program afresh for this statement. The child reports
    // through its exit code: 0 when the first call threw and the descriptor stayed empty, 1
    // otherwise.
    EXPECT_EXIT(
        {
            using registrationtest::FailsOnce;
            bool threw = false;
            try {
                // Registration constructs a FailsOnce, and the exception from that constructor
                // comes out of typeInfo. The next call must return normally with a struct
                // descriptor that has no fields, although construction would now succeed.
                reflection::typeInfo<FailsOnce>();
            } catch (const std::runtime_error&) {
                threw = true;
            }
            const reflection::TypeInfo& type = reflection::typeInfo<FailsOnce>();
            const bool kept = type.kind == TypeKind::Struct && type.structInfo()->fields.empty();
            std::exit(threw && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Registration, RecordHoldingItselfThroughAVector) {
    using registrationtest::Tree;
    const reflection::TypeInfo& type = reflection::typeInfo<Tree>();
    // Entry 1 is children, and its element type must lead back to the descriptor being registered.
    // Registration therefore has to cope with meeting Tree again before it is finished.
    EXPECT_EQ(type.structInfo()->fields[1].type->vectorInfo()->elementType, &type);
    Tree tree;
    reflection::ErrorContext context;
    const std::string text =
        R"({"children":[{"children":[{"name":"leaf"}],"name":"inner"}],"name":"root"})";
    reflection::readJsonText(tree, text, context);
    EXPECT_FALSE(context.hasErrors());
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].children[0].name, "leaf");
    Json::StreamWriterBuilder compact;
    // An empty indentation makes the writer put everything on one line, so the result can be
    // compared as a single string.
    compact["indentation"] = "";
    // The leaf was read without children but is written with an empty array, so the output is
    // longer than the input. The keys come out in sorted order, with children before name.
    EXPECT_EQ(
        Json::writeString(compact, reflection::toJson(tree)),
        R"({"children":[{"children":[{"children":[],"name":"leaf"}],"name":"inner"}],"name":"root"})");
}

TEST(Registration, FirstUseFromManyThreadsGivesOneCompleteDescriptor) {
    using namespace registrationtest;
    constexpr int threadCount = 8;
    // Each thread counts the latch down and waits, so none goes on until all eight have arrived.
    // Without it the first thread might finish registering before the others had started.
    std::latch start(threadCount);
    std::atomic<int> good{0};
    // Sized in advance so that each thread writes its own slot, which needs no lock because no two
    // threads touch the same element.
    std::vector<const reflection::TypeInfo*> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index is captured by value because the loop goes on changing t. The rest is captured
        // by reference and stays alive until the threads are joined.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // The value is built and filled from JSON before the thread asks for the descriptor,
            // so a half-finished registration could show up as a field that was not read.
            Raced value;
            reflection::ErrorContext context;
            reflection::readJsonText(
                value, R"({"f2":[{"x":"a","y":2}],"f3":{"k":{"y":3}},"f4":{},"baseField":"b"})",
                context);
            const reflection::TypeInfo& type = reflection::typeInfo<Raced>();
            seen[t] = &type;
            const auto& fields = type.structInfo()->fields;
            const auto& inner = reflection::typeInfo<RacedInner>().structInfo()->fields;
            // Checks the first and last key besides the count, so lost, doubled or misplaced
            // entries are noticed. An empty object for f4 must still make the optional present,
            // and baseField is reached through the base link.
            const bool complete =
                !context.hasErrors() && fields.size() == 8 && fields.front().key == "f0" &&
                fields.back().key == "f7" && inner.size() == 2 &&
                type.structInfo()->base->fields.size() == 1 && value.f2.at(0).y == 2 &&
                value.f3.at("k").y == 3 && value.f4.has_value() && value.baseField == "b";
            if (complete) {
                ++good;
            }
        });
    }
    for (auto& thread : threads) {
        // Joining comes before good and seen are examined, so every thread's writes are finished
        // and visible here.
        thread.join();
    }
    EXPECT_EQ(good.load(), threadCount);
    for (const auto* type : seen) {
        EXPECT_EQ(type, seen.front());
    }
    EXPECT_EQ(keysOf(*reflection::typeInfo<Raced>().structInfo()),
              (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}));
}

}  // namespace
