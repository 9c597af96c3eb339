/*
 * Describes products as a map of records that the reflection entries below make readable and
 * writable as JSON. A product carries its current state and, when there is one, the update waiting
 * for it.
 */
#pragma once
// The product-information model: the second game's products and their state.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct PendingUpdate : reflection::ReflectedStruct {
    // Set this and changeInMB together: nothing here derives one from the other.
    std::int64_t changeInBytes = 0;
    std::int32_t changeInMB = 0;
    bool isRepair = false;
};

struct Product : reflection::ReflectedStruct {
    std::string productId;
    bool hasPlatformSupport = false;
    std::vector<std::string> platformSupport;
    std::string productTitle = "Quellmar Beta";
    bool isInstalled = false;
    // Unset means no update is pending, which differs from a present one with a change of 0 bytes.
    std::optional<PendingUpdate> pendingUpdate;
    ProductState state = ProductState::Idle;
};

struct ProductInfo : reflection::ReflectedStruct {
    std::map<std::string, Product> products;
};

}  // namespace model

VANTOR_REFLECT_RECORD(model::PendingUpdate, changeInBytes, changeInMB, isRepair)
VANTOR_REFLECT_RECORD(model::Product, productId, hasPlatformSupport, platformSupport, productTitle,
                      isInstalled, pendingUpdate, state)
VANTOR_REFLECT_RECORD(model::ProductInfo, products)
