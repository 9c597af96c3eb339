/*
 * Converts by way of code points: utf16ToUtf8 joins surrogate pairs and hands each code point to
 * appendUtf8, while utf8ToUtf16 gathers payload bits and splits anything above 0xFFFF into a pair.
 * Both are templates so that char16_t and, on Windows, wchar_t share one body behind the public
 * functions.
 */
#include "common/src/utils/text/Utf16.h"

#include <cstdint>

namespace utils {
namespace {

// Picks the form by the size of the code point, lead byte first, then six bits per byte: 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

template <typename Char>
std::string utf16ToUtf8(std::basic_string_view<Char> text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < text.size()) {
            const std::uint32_t next = static_cast<std::uint16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the low half is then
                // skipped.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (high && i + 1 == text.size()) {
            break;  // a pair cut off by the end of the text
        }
        // Reached by ordinary units and by surrogates without a partner.
        appendUtf8(out, unit);
    }
    return out;
}

template <typename Char>
std::basic_string<Char> utf8ToUtf16(std::string_view text) {
    std::basic_string<Char> out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Stays 1 for ASCII and for bytes that fit no lead pattern, which pass as code points of
        // their own value.
        std::size_t length = 1;
        std::uint32_t cp = lead;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        }
        if (i + length > text.size()) {
            break;  // a sequence cut off by the end of the text
        }
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (cp > 0xFFFF) {
            // The reverse of the joining above: 0x1F600 leaves 0xF600, whose upper bits give D83D
            // and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<Char>(0xD800 + (cp >> 10));
            out += static_cast<Char>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<Char>(cp);
        }
    }
    return out;
}

}  // namespace

std::string toUtf8(std::u16string_view text) {
    return utf16ToUtf8(text);
}

std::u16string toUtf16(std::string_view text) {
    return utf8ToUtf16<char16_t>(text);
}

#ifdef _WIN32
std::string toUtf8(std::wstring_view text) {
    return utf16ToUtf8(text);
}

std::wstring toWide(std::string_view text) {
    return utf8ToUtf16<wchar_t>(text);
}
#endif

}  // namespace utils
