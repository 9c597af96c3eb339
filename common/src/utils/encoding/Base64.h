#pragma once
// Base64 (RFC 4648, standard alphabet, with padding) over OpenSSL. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace encoding {

std::string encodeBase64(std::string_view bytes);

// The bytes, or nothing when the text is not canonical Base64: a length that is
// not a multiple of four, a character outside the alphabet, or padding anywhere
// but at the end. White space is not accepted either.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace encoding
