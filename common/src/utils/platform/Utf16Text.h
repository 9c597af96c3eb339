#pragma once
// UTF-8 <-> UTF-16 for the platform calls; invalid input gives what could be
// converted before it. Pure functions, any thread.

#include <utf8.h>

#include <iterator>
#include <string>
#include <string_view>

namespace platform {

inline std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
    } catch (const utf8::exception&) {
    }
    return out;
}

inline std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    try {
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    } catch (const utf8::exception&) {
    }
    return out;
}

}  // namespace platform
