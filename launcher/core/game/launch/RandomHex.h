#pragma once
// Random identifiers: count random bytes as lower-case hexadecimal, two digits
// a byte. Any thread.

#include <cstddef>
#include <string>

namespace launch {

std::string randomHexString(std::size_t byteCount);

}  // namespace launch
