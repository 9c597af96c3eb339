/*
 * Turns manifest download keys into kinds and supplies the ordering that the tree's path sets and
 * maps use for lookup and iteration.
 */
#include "common/src/vashel/ReleaseTree.h"

#include "common/src/utils/text/CaseInsensitive.h"

namespace vashel {

DownloadKind downloadKindFromKey(std::string_view key) {
    if (utils::equalsIgnoreCase(key, "Raw")) {
        return DownloadKind::Raw;
    }
    if (utils::equalsIgnoreCase(key, "Lzma")) {
        return DownloadKind::Lzma;
    }
    return DownloadKind::Unknown;
}

namespace {

// Byte order of unsigned bytes, a prefix first.
int compareBytes(const std::string& a, const std::string& b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

bool TreePathLess::operator()(const vantor::filesystem::path& a,
                              const vantor::filesystem::path& b) const {
    const auto& left = a.components();
    const auto& right = b.components();
    // With the count deciding first, iteration meets a directory before its contents: "a" comes
    // before "a/b".
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    // The last component weighs most: "b/a" sorts before "a/b", decided at i = 1 without looking
    // at i = 0.
    for (std::size_t i = left.size(); i-- > 0;) {
        if (const int order = compareBytes(left[i], right[i]); order != 0) {
            return order < 0;
        }
    }
    return compareBytes(a.root(), b.root()) < 0;
}

}  // namespace vashel
