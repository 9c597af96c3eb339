/*
 * Fills descriptors and gives typed access to their untyped detail pointer. define stores the kind
 * beside the detail, and the accessors compare that kind through detailOf before casting, so
 * asking for a kind the type does not have yields null.
 */
#include "common/src/reflection/TypeInfo.h"

namespace reflection {

// The header's extern declaration gives this const object external linkage, so its address is the
// same in every translation unit.
const TypeInfo emptyStructInfo;

void TypeInfo::define(TypeInfo& self, ConstructFunction construct, DestroyFunction destroy,
                      CopyFunction copy, MoveFunction move, std::size_t size, std::size_t alignment,
                      std::pair<TypeKind, const void*> kindAndDetail) {
    // isDefined tests this function, so an empty one would leave the descriptor counted as
    // undefined.
    self.construct = std::move(construct);
    self.destroy = std::move(destroy);
    self.copy = std::move(copy);
    self.move = std::move(move);
    // A pair of Struct and null is stored as Primitive, so any other kind set here comes with a
    // detail.
    self.kind = kindAndDetail.second ? kindAndDetail.first : TypeKind::Primitive;
    self.detail = kindAndDetail.second;
    self.size = size;
    self.alignment = alignment;
}

namespace {

template <typename Detail>
const Detail* detailOf(const TypeInfo& type, TypeKind kind) {
    return type.kind == kind ? static_cast<const Detail*>(type.detail) : nullptr;
}

}  // namespace

const StructTypeInfo* TypeInfo::structInfo() const {
    return detailOf<StructTypeInfo>(*this, TypeKind::Struct);
}

const EnumTypeInfo* TypeInfo::enumInfo() const {
    return detailOf<EnumTypeInfo>(*this, TypeKind::Enum);
}

const OptionalTypeInfo* TypeInfo::optionalInfo() const {
    return detailOf<OptionalTypeInfo>(*this, TypeKind::Optional);
}

const VectorTypeInfo* TypeInfo::vectorInfo() const {
    return detailOf<VectorTypeInfo>(*this, TypeKind::Vector);
}

const MapTypeInfo* TypeInfo::mapInfo() const {
    return detailOf<MapTypeInfo>(*this, TypeKind::Map);
}

}  // namespace reflection
