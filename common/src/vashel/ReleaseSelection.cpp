/*
 * Picks which listed release a client gets and derives manifest addresses. The order of the
 * release list matters: selection takes the first entry that qualifies and falls back on the last.
 * Addresses are built purely from text, with the digest tying product, manifest name and channel
 * together.
 */
#include "common/src/vashel/ReleaseSelection.h"

#include "common/src/vashel/AsciiCase.h"
#include "common/src/vashel/Sha1.h"

namespace vashel {

std::string toString(SelectionStrategy strategy) {
    switch (strategy) {
        case SelectionStrategy::STABLE_VERSIONS:
            return "STABLE_VERSIONS";
        case SelectionStrategy::SNAPSHOTS:
            return "SNAPSHOTS";
        case SelectionStrategy::CONTROLLED_EXPERIMENT:
            return "CONTROLLED_EXPERIMENT";
    }
    return "INVALID";
}

std::optional<SelectionStrategy> selectionStrategyFromString(std::string_view name) {
    for (SelectionStrategy strategy :
         {SelectionStrategy::STABLE_VERSIONS, SelectionStrategy::SNAPSHOTS,
          SelectionStrategy::CONTROLLED_EXPERIMENT}) {
        if (equalIgnoringAsciiCase(toString(strategy), name)) {
            return strategy;
        }
    }
    return std::nullopt;
}

// The result points into the caller's vector and is valid as long as that vector is neither
// changed nor destroyed.
const ManifestEntry* select_release(const std::vector<ManifestEntry>& releases,
                                    SelectionStrategy strategy, std::uint32_t bucket) {
    if (releases.empty()) {
        return nullptr;
    }
    if (strategy == SelectionStrategy::SNAPSHOTS) {
        return &releases.front();
    }
    for (const ManifestEntry& entry : releases) {
        // Unsigned on purpose: a negative progress counts as fully released.
        const auto progress = static_cast<std::uint32_t>(entry.availability.progress);
        if (progress == 0) {
            continue;
        }
        // Stable needs progress of 100 or more; -1 converts to 4294967295 and passes. In an
        // experiment, group 5 and bucket 3 give 5 ^ 3 = 6, so progress 10 qualifies and progress 6
        // does not. The remainder stays below 100, so progress 100 admits every bucket, and the
        // same bucket gets the same answer each time.
        const bool qualifies = strategy == SelectionStrategy::STABLE_VERSIONS
                                   ? progress >= 100
                                   : ((entry.availability.group ^ bucket) % 100) < progress;
        if (qualifies) {
            return &entry;
        }
    }
    // With no qualifying entry the last one is returned, even at progress 0, so a non-empty list
    // always yields a release.
    return &releases.back();
}

std::string product_manifest_url(std::string_view productName, std::string_view manifestUrl,
                                 std::string_view channel) {
    const std::size_t slash = manifestUrl.rfind('/');
    const std::size_t dot = manifestUrl.rfind('.');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // A dot before the last slash belongs to a folder, as in "v1.2/all", so the name then runs to
    // the end.
    const std::size_t nameEnd =
        (dot == std::string_view::npos || dot < nameStart) ? manifestUrl.size() : dot;
    const std::string_view name = manifestUrl.substr(nameStart, nameEnd - nameStart);
    std::string_view directory =
        slash == std::string_view::npos ? std::string_view() : manifestUrl.substr(0, slash);
    // For "v1/abc/all.json", product "p" and channel "beta", the directory "v1/abc" is cut to
    // "v1/", the text p_all_beta is hashed, and the result is "v1/", the digest, then "/all.json".
    // With a single folder nothing remains in front of the digest.
    const std::size_t hashSlash = directory.rfind('/');
    directory = hashSlash == std::string_view::npos ? std::string_view()
                                                    : directory.substr(0, hashSlash + 1);
    const std::string digest =
        sha1Hex(std::string(productName) + "_" + std::string(name) + "_" + std::string(channel));
    return std::string(directory) + digest + "/" + std::string(name) + ".json";
}

}  // namespace vashel
