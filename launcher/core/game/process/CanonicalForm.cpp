/*
 * Resolves path texts and takes their last component with std::filesystem, converting from UTF-8
 * on the way in and back on the way out.
 */
#include "launcher/core/game/process/CanonicalForm.h"

#include <filesystem>

namespace process_paths {
namespace {

std::filesystem::path fromUtf8(const std::string& text) {
    // A char8_t string makes the path read the bytes as UTF-8, whatever the system's narrow
    // encoding is.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string canonicalForm(const std::string& utf8Path) {
    if (utf8Path.empty()) {
        return utf8Path;
    }
    std::error_code failure;
    // Unlike canonical, weakly_canonical accepts a path whose last parts do not exist; the
    // error_code form reports failure without throwing.
    auto canonical = std::filesystem::weakly_canonical(fromUtf8(utf8Path), failure);
    return failure || canonical.empty() ? utf8Path : toUtf8(canonical);
}

std::string fileName(const std::string& utf8Path) {
    // "/opt/run" gives "run"; "/opt/" gives an empty text.
    return toUtf8(fromUtf8(utf8Path).filename());
}

}  // namespace process_paths
