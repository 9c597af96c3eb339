/*
 * Streams the file through one fixed buffer into a running digest, so memory use does not grow
 * with file size.
 */
#include "common/src/vashel/FileDigest.h"

#include <array>

#include "common/src/vashel/Sha1.h"

namespace vashel {

namespace {
constexpr std::size_t kReadBlockSize = 64 * 1024;
}

std::optional<std::string> sha1_of_file(vantor::filesystem::base_filesystem& fs,
                                        const vantor::filesystem::path& file) {
    std::error_code ec;
    Sha1 digest;
    std::array<char, kReadBlockSize> buffer;
    if (!fs.read_through(
            file, buffer, [&digest](std::string_view block) { digest.update(block); }, ec)) {
        // Whatever was hashed so far is dropped, as it may cover only part of the file.
        return std::nullopt;
    }
    return digest.hexDigest();
}

}  // namespace vashel
