#pragma once
// Choosing a release of a component and building product-manifest addresses.
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/src/vashel/Manifests.h"

namespace vashel {

enum class SelectionStrategy : std::int32_t {
    STABLE_VERSIONS = 0,
    SNAPSHOTS = 1,
    CONTROLLED_EXPERIMENT = 2,
};

std::string toString(SelectionStrategy strategy);
std::optional<SelectionStrategy> selectionStrategyFromString(std::string_view name);

// The chosen entry of the list (a pointer into it), or nullptr for an empty list.
const ManifestEntry* select_release(const std::vector<ManifestEntry>& releases,
                                    SelectionStrategy strategy, std::uint32_t bucket);

// The manifest address with its hash folder replaced by the digest of
// product, manifest name and channel.
std::string product_manifest_url(std::string_view productName, std::string_view manifestUrl,
                                 std::string_view channel);

}  // namespace vashel
