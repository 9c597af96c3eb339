/*
 * Reserves a byte buffer, finds an aligned address inside it and constructs the value there. A
 * non-null object_ marks a live value, so release destroys it once and a move clears it in the
 * source.
 */
#include "common/src/reflection/StructPtr.h"

#include <memory>

namespace reflection {

StructPtr::StructPtr(const TypeInfo& type) : type_(&type) {
    // With size 24 and alignment 8 this reserves 32 bytes; aligning skips at most 7, so the value
    // still fits.
    const std::size_t space = type.size + type.alignment;
    storage_ = std::make_unique<std::byte[]>(space);  // zero-filled
    void* at = storage_.get();
    std::size_t available = space;
    at = std::align(type.alignment == 0 ? 1 : type.alignment, type.size, at, available);
    type.construct(at);
    object_ = at;
}

StructPtr::StructPtr(StructPtr&& other) noexcept
    : type_(other.type_), storage_(std::move(other.storage_)), object_(other.object_) {
    other.object_ = nullptr;
}

StructPtr& StructPtr::operator=(StructPtr&& other) noexcept {
    if (this != &other) {
        // The old value must end while its own descriptor and buffer are still in place.
        release();
        type_ = other.type_;
        storage_ = std::move(other.storage_);
        object_ = other.object_;
        other.object_ = nullptr;
    }
    return *this;
}

StructPtr::~StructPtr() {
    release();
}

void StructPtr::release() {
    if (object_ != nullptr) {
        type_->destroy(object_);
        object_ = nullptr;
    }
}

}  // namespace reflection
