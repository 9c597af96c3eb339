#include "common/src/vashel/FileDigest.h"

#include "common/src/vashel/Sha1.h"

namespace vashel {

namespace {
constexpr std::size_t kReadBlockSize = 64 * 1024;
}

std::optional<std::string> sha1_of_file(vantor::filesystem::base_filesystem& fs,
                                        const vantor::filesystem::path& file) {
    std::error_code ec;
    vantor::filesystem::file_handle handle = fs.open_file(file, "rb", ec);
    if (!handle) {
        return std::nullopt;
    }
    Sha1 digest;
    std::string block;
    bool readAll = false;
    while (fs.read_file(handle, block, kReadBlockSize, ec)) {
        if (block.empty()) {
            readAll = true;
            break;
        }
        digest.update(block);
    }
    std::error_code closeError;
    fs.close_file(handle, closeError);
    if (!readAll) {
        return std::nullopt;
    }
    return digest.hexDigest();
}

}  // namespace vashel
