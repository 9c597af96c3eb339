#pragma once
// Unpacks a staged LZMA-alone file into place. Any thread; one call per
// destination at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vashel {

// What the unpacked content must be; an empty sha1 or no size is not checked.
struct UnpackedContent {
    std::optional<std::uint64_t> size;
    std::string sha1;
};

// Decodes source into a temporary file beside destination and renames it over
// destination only when the stream was complete and the content is what was
// expected; otherwise destination is untouched and error says why.
bool unpack_lzma_file(vantor::filesystem::base_filesystem& fs,
                      const vantor::filesystem::path& source,
                      const vantor::filesystem::path& destination, const UnpackedContent& expected,
                      std::string& error);

}  // namespace vashel
