#pragma once
// A value of a type known only from its descriptor: owns storage for one
// value, constructs it there through the descriptor and destroys it through
// the descriptor. Movable, not copyable; one owner at a time, handed between
// threads only by moving.

#include "common/src/reflection/TypeInfo.h"

#include <cstddef>
#include <memory>

namespace reflection {

class StructPtr {
public:
    StructPtr() = default;
    // Holds a value-initialised value of the type. Never give it an undefined
    // descriptor such as emptyStructInfo.
    explicit StructPtr(const TypeInfo& type);
    StructPtr(StructPtr&& other) noexcept;
    StructPtr& operator=(StructPtr&& other) noexcept;
    StructPtr(const StructPtr&) = delete;
    StructPtr& operator=(const StructPtr&) = delete;
    ~StructPtr();

    const TypeInfo* type() const { return type_; }
    ReflectedStruct* object() const { return static_cast<ReflectedStruct*>(object_); }
    explicit operator bool() const { return object_ != nullptr; }

    // The held value as T, or null when none is held or it is not a T.
    template <typename T>
    T* as() const;

private:
    void release();

    const TypeInfo* type_ = nullptr;
    std::unique_ptr<std::byte[]> storage_;
    void* object_ = nullptr;
};

}  // namespace reflection

#include "common/src/reflection/Registration.h"

namespace reflection {

template <typename T>
T* StructPtr::as() const {
    if (object_ == nullptr || type_ != &typeInfo<T>()) {
        return nullptr;
    }
    return static_cast<T*>(object_);
}

}  // namespace reflection
