#pragma once
// Turning manifest texts into records and a release manifest into its target
// tree. Pure functions on the caller's thread; problems go to standard error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/src/vashel/Manifests.h"
#include "common/src/vashel/ReleaseTree.h"

namespace vashel {

// A product manifest, or nothing when it could not be read.
struct product {
    std::optional<ProductManifest> manifest;

    bool empty() const { return !manifest.has_value(); }
    // The component's releases, or nullptr when there is no such component.
    const std::vector<ManifestEntry>* releases(const std::string& component) const;
};

// An empty text gives the empty product without reading.
product parse_product(std::string_view text);
// A text that cannot be read gives an empty, invalid tree.
release parse_release(std::string_view text, FolderMembership folder = FolderMembership::Excluded);
release plan_sync(const std::map<std::string, ManifestFile>& files,
                  FolderMembership folder = FolderMembership::Excluded);

// Whether a manifest path stays inside the component folder: relative, no
// "..", no control character, and no component that another platform would
// split or root.
bool is_contained_relative_path(const vantor::filesystem::path& p);
// Whether a link's target, resolved against the link's own folder, stays
// inside the component folder (it may go up, as "../lib/x" from "bin/lib").
bool is_contained_link_target(const vantor::filesystem::path& link,
                              const vantor::filesystem::path& target);

}  // namespace vashel
