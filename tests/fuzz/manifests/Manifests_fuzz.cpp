// The first input byte picks the reader: even bytes read a product manifest
// and choose a release of each component with every strategy, odd ones read a
// release manifest and build its file tree, with and without the component
// folder. Every path of a built tree must stay inside the component folder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/src/vashel/Manifests.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using vantor::filesystem::path;

void requireContained(const path& p, const char* what) {
    if (!p.empty() && !vashel::is_contained_relative_path(p)) {
        std::fprintf(stderr, "%s outside the component folder: %s\n", what,
                     p.generic_string().c_str());
        std::abort();
    }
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
            requireContained(directory, "directory");
        }
        for (const auto& [file, entry] : tree.files) {
            requireContained(file, "file");
        }
        for (const auto& [link, target] : tree.links) {
            requireContained(link, "link");
            if (!vashel::is_contained_link_target(link, target)) {
                std::fprintf(stderr, "link target outside the component folder: %s -> %s\n",
                             link.generic_string().c_str(), target.generic_string().c_str());
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        readProduct(text);
    } else {
        readRelease(text);
    }
    return 0;
}
