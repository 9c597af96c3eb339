// The first input byte picks the reader: even bytes read a product manifest
// and choose a release of each component with every strategy, odd ones read a
// release manifest and build its file tree, with and without the component
// folder. Every path of a built tree must stay inside the component folder.

#include <cstddef>
#include <cstdint>

#include <string_view>

#include "common/src/vashel/Manifests.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using vantor::filesystem::path;

void requireContained(const path& p, const char* what) {
    fuzzing::require(p.empty() || vashel::is_contained_relative_path(p), what, p.generic_string());
}

void readProduct(std::string_view text) {
    const vashel::product product = vashel::parse_product(text);
    if (product.empty()) {
        return;
    }
    for (const auto& [component, releases] : *product.manifest) {
        for (auto strategy :
             {vashel::SelectionStrategy::STABLE_VERSIONS, vashel::SelectionStrategy::SNAPSHOTS,
              vashel::SelectionStrategy::CONTROLLED_EXPERIMENT}) {
            for (std::uint32_t client : {0u, 7u, 0xffffffffu}) {
                vashel::select_release(releases, strategy, client);
            }
        }
        vashel::product_manifest_url(component, "https://host/v1/products/x/y/z.json", component);
    }
}

void readRelease(std::string_view text) {
    for (auto folder : {vashel::FolderMembership::Excluded, vashel::FolderMembership::Included}) {
        const vashel::release tree = vashel::parse_release(text, folder);
        if (!tree.valid) {
            continue;
        }
        for (const auto& directory : tree.directories) {
            requireContained(directory, "a directory outside the component folder:");
        }
        for (const auto& [file, entry] : tree.files) {
            requireContained(file, "a file outside the component folder:");
        }
        for (const auto& [link, target] : tree.links) {
            requireContained(link, "a link outside the component folder:");
            fuzzing::require(vashel::is_contained_link_target(link, target),
                             "a link target outside the component folder:",
                             link.generic_string() + " -> " + target.generic_string());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::selectFirstByte(data, size);
    if (!input) {
        return 0;
    }
    if (input->selector % 2 == 0) {
        readProduct(input->rest);
    } else {
        readRelease(input->rest);
    }
    return 0;
}
