#pragma once
// Writing a value of any reflected type as a JSON value: records become
// objects without their null members (empty optionals, empty maps), vectors
// arrays, enums their value names. Never fails; runs on the caller's thread
// without locks.

#include "common/src/reflection/Registration.h"
#include "common/src/reflection/TypeInfo.h"

#include <json/value.h>

namespace reflection {

Json::Value toJson(const TypeInfo& type, const void* value);

template <typename T>
Json::Value toJson(const T& value) {
    return toJson(typeInfo<T>(), &value);
}

}  // namespace reflection
