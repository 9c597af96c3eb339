#pragma once
// UTF-8 <-> UTF-16 conversion for the Windows interface. These do not
// validate: a lone surrogate is encoded as a code point of its own, payload
// bits of continuation bytes are taken unchecked. A sequence cut off by the
// end of the input is dropped. Stateless: any thread may call them.

#include <string>
#include <string_view>

namespace utils {

std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);

#ifdef _WIN32
// wchar_t is a UTF-16 code unit on Windows.
std::string toUtf8(std::wstring_view text);
std::wstring toWide(std::string_view text);
#endif

}  // namespace utils
