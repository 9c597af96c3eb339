#pragma once
// Unpacks a staged LZMA-alone file into place. Any thread; one call per
// destination at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/FilePlacement.h"

namespace vashel {

using UnpackedContent = ExpectedContent;

// Decodes source into a temporary file beside destination and renames it over
// destination, with its executable permission, only when the stream was
// complete and the content is what was expected; otherwise destination is
// untouched and error says why.
bool unpack_lzma_file(vantor::filesystem::base_filesystem& fs,
                      const vantor::filesystem::path& source,
                      const vantor::filesystem::path& destination, const UnpackedContent& expected,
                      std::string& error,
                      const std::function<void(std::uint64_t bytes)>& onWritten = {});

}  // namespace vashel
