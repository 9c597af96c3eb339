#pragma once
// Records and enums of the tests' own, one of each shape the runtime handles.

#include "common/src/reflection/Reflection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testrecords {

REFLECT_ENUM(SelectionStrategy, STABLE_VERSIONS, SNAPSHOTS, CONTROLLED_EXPERIMENT);
REFLECT_ENUM(Spaced, First = 2, Second = 5, Third);

struct Named : reflection::ReflectedStruct {
    REFLECT_RECORD(Named);
    REFLECT_FIELD(std::string, name) = "unnamed";
    REFLECT_FIELD(std::int32_t, size){7};
    bool operator==(const Named&) const = default;
};

struct Extended : Named {
    REFLECT_RECORD(Extended, Named);
    REFLECT_FIELD(bool, extra){true};
    REFLECT_FIELD(std::string, label);
    bool operator==(const Extended&) const = default;
};

// An own member under the base's key hides it when reading.
struct Shadowing : Named {
    REFLECT_RECORD(Shadowing, Named);
    REFLECT_FIELD(std::string, size);
};

struct AllKinds : reflection::ReflectedStruct {
    REFLECT_RECORD(AllKinds);
    REFLECT_FIELD(bool, b){};
    REFLECT_FIELD(std::int8_t, i8){};
    REFLECT_FIELD(std::uint8_t, u8){};
    REFLECT_FIELD(std::int16_t, i16){};
    REFLECT_FIELD(std::uint16_t, u16){};
    REFLECT_FIELD(std::int32_t, i32){};
    REFLECT_FIELD(std::uint32_t, u32){};
    REFLECT_FIELD(std::int64_t, i64){};
    REFLECT_FIELD(std::uint64_t, u64){};
    REFLECT_FIELD(float, f){};
    REFLECT_FIELD(double, d){};
    REFLECT_FIELD(std::string, s) = "default";
    REFLECT_FIELD(SelectionStrategy, e){SelectionStrategy::SNAPSHOTS};
    REFLECT_FIELD(std::optional<std::int32_t>, o);
    REFLECT_FIELD(std::vector<std::int32_t>, v);
    REFLECT_FIELD(std::vector<bool>, bits);
    REFLECT_FIELD(std::map<std::string, std::int32_t>, m);
    REFLECT_FIELD(Extended, r);
    REFLECT_FIELD(std::vector<Named>, list);
    REFLECT_FIELD(std::map<std::string, Named>, named);
    REFLECT_FIELD(std::optional<std::vector<std::string>>, ov);
    bool operator==(const AllKinds&) const = default;
};

// A member kept outside the JSON sits between reflected ones.
struct WithPlainMember : reflection::ReflectedStruct {
    REFLECT_RECORD(WithPlainMember);
    REFLECT_FIELD(std::int32_t, before){};
    int notReflected = 42;
    REFLECT_FIELD_KEY("os.version", std::string, osVersion);
    REFLECT_FIELD_KEY("default", std::int32_t, fallback){};
};

// Like a controller argument: a bare JSON string becomes its id.
struct IdLike : reflection::ReflectedStruct {
    REFLECT_RECORD(IdLike);
    REFLECT_FIELD(std::string, id);
    static void reflectFromString(IdLike& self, const std::string& text) {
        IdLike parsed;
        parsed.id = text;
        self = std::move(parsed);
    }
};

// Like a conditional argument: a bare string is an entry without rules.
struct ArgumentLike : reflection::ReflectedStruct {
    REFLECT_RECORD(ArgumentLike);
    REFLECT_FIELD(std::vector<Named>, rules);
    REFLECT_FIELD(std::vector<std::string>, value);
    static void reflectFromString(ArgumentLike& self, const std::string& text) {
        ArgumentLike parsed;
        parsed.value.push_back(text);
        self = std::move(parsed);
    }
};

// Turns an older form, a bare number under "old", into the current member.
struct Migrated : reflection::ReflectedStruct {
    REFLECT_RECORD(Migrated);
    REFLECT_FIELD(std::int32_t, current){};
    static void reflectPreRead(Json::Value& json) {
        if (json.isObject() && json.isMember("old")) {
            json["current"] = json["old"];
            json.removeMember("old");
        }
    }
};

// Inherits the hook, which must not run for it.
struct MigratedChild : Migrated {
    REFLECT_RECORD(MigratedChild, Migrated);
    REFLECT_FIELD(std::int32_t, child){};
};

// A record whose move is a copy: the source keeps its value.
struct CopiesOnMove : reflection::ReflectedStruct {
    REFLECT_RECORD(CopiesOnMove);
    REFLECT_FIELD(std::string, text);
    CopiesOnMove() = default;
    CopiesOnMove(const CopiesOnMove&) = default;
    CopiesOnMove& operator=(const CopiesOnMove&) = default;
};

struct HoldsCopiesOnMove : reflection::ReflectedStruct {
    REFLECT_RECORD(HoldsCopiesOnMove);
    REFLECT_FIELD(CopiesOnMove, settings);
    REFLECT_FIELD(std::string, other);
};

// Two records alike member for member are still two types.
struct TwinA : reflection::ReflectedStruct {
    REFLECT_RECORD(TwinA);
    REFLECT_FIELD(std::int32_t, x){};
};
struct TwinB : reflection::ReflectedStruct {
    REFLECT_RECORD(TwinB);
    REFLECT_FIELD(std::int32_t, x){};
};

struct Empty : reflection::ReflectedStruct {
    REFLECT_RECORD(Empty);
};

// Two members whose keys differ only in letter case: the later one wins lookup.
struct CaseTwins : reflection::ReflectedStruct {
    REFLECT_RECORD(CaseTwins);
    REFLECT_FIELD_KEY("Key", std::int32_t, upper){};
    REFLECT_FIELD_KEY("key", std::int32_t, lower){};
};

}  // namespace testrecords
