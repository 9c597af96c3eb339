#pragma once
// A stream on a file that did not exist before: the call creates it and fails
// with std::errc::file_exists when any entry of that name is there already (a
// link included, which is never followed), so a writer never opens a file
// that someone else created or planted. Any thread may call it; the caller
// owns the stream.

#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// text_mode as for fopen's "w" (line ends translated on Windows), else "wb".
// Not inherited by started programs. Null on failure.
file_handle create_new_stream(const path& p, bool text_mode, std::error_code& ec);

}  // namespace vantor::filesystem
