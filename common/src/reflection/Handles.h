/*
 * Gives typed calls over untyped memory: a handle joins a void* to the descriptor of the value
 * behind it and passes that pointer along with each request. The caller must pair the two
 * correctly, because the handles do not compare them. The methods are const since the handle
 * itself stays the same, yet reset, emplace, resize, setBit, insert and fromString act on the
 * value.
 */
#pragma once
// Handles that pair the address of a value with its kind's detail and forward
// each call to the detail. They own nothing and live for one operation on the
// caller's thread.

#include "common/src/reflection/EnumTypeInfo.h"
#include "common/src/reflection/StructTypeInfo.h"
#include "common/src/reflection/TypeInfo.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reflection::detail {

class OptionalRef {
public:
    OptionalRef(void* value, const OptionalTypeInfo& info) : value_(value), info_(info) {}
    bool hasValue() const { return info_.hasValue(value_); }
    void* get() const { return info_.get(value_); }
    void reset() const { info_.reset(value_); }
    void emplace() const { info_.emplace(value_); }
    const TypeInfo& valueType() const { return *info_.valueType; }

private:
    void* value_;
    const OptionalTypeInfo& info_;
};

class VectorRef {
public:
    VectorRef(void* value, const VectorTypeInfo& info) : value_(value), info_(info) {}
    std::size_t size() const { return info_.size(value_); }
    void* element(std::size_t index) const { return info_.element(value_, index); }
    void resize(std::size_t count) const { info_.resize(value_, count); }
    // Bit access stands beside element() for vectors of bool, whose packed elements have no
    // address of their own to return as void*.
    bool bit(std::size_t index) const { return info_.getBit(value_, index); }
    void setBit(std::size_t index, bool bit) const { info_.setBit(value_, index, bit); }
    const TypeInfo& elementType() const { return *info_.elementType; }

private:
    void* value_;
    const VectorTypeInfo& info_;
};

class MapRef {
public:
    MapRef(void* value, const MapTypeInfo& info) : value_(value), info_(info) {}
    std::vector<std::string> keys() const { return info_.keys(value_); }
    // readMap takes a null result to mean that the key is missing, then calls insert() and asks
    // again.
    void* element(const std::string& key) const { return info_.element(value_, key); }
    void insert(const std::string& key) const { info_.insert(value_, key); }
    const TypeInfo& valueType() const { return *info_.valueType; }

private:
    void* value_;
    const MapTypeInfo& info_;
};

class StructRef {
public:
    StructRef(void* value, const StructTypeInfo& info) : value_(value), info_(info) {}
    const StructTypeInfo& descriptor() const { return info_; }
    bool hasFromString() const { return info_.fromStringParser.has_value(); }
    // Call this only after hasFromString() has returned true, because the optional parser is
    // dereferenced without a test here. The cast also needs value_ to be the address of a
    // ReflectedStruct.
    void fromString(const std::string& text) const {
        (*info_.fromStringParser)(*static_cast<ReflectedStruct*>(value_), text);
    }

private:
    void* value_;
    const StructTypeInfo& info_;
};

class EnumRef {
public:
    EnumRef(void* value, const EnumTypeInfo& info)
        : value_(value), info_(info), underlying_(info.underlyingType()) {}
    std::string toString() const {
        // The descriptor is asked by number: the enum's value is passed as 64 bits whatever the
        // width of its underlying type.
        return std::string(info_.toString(enumValueAsInt64(value_, underlying_)));
    }
    bool fromString(std::string_view text) const { return info_.fromString(value_, text); }

private:
    void* value_;
    const EnumTypeInfo& info_;
    const TypeInfo& underlying_;
};

}  // namespace reflection::detail
