#pragma once
// Bytes from the operating system's cryptographically secure source. Any
// thread may call it.

#include <cstddef>
#include <system_error>

namespace vantor::filesystem {

bool secure_random_bytes(void* out, std::size_t count, std::error_code& ec);

}  // namespace vantor::filesystem
