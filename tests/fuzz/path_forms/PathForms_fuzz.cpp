// Text parsed by every rule of the path value and written in every form.
// Each form must read back by its own rule as the same path, and lexical
// normalisation must be idempotent: both are what callers build on when a
// path is stored as text and compared later.

#include <cstddef>
#include <cstdint>

#include <functional>
#include <string>
#include <string_view>

#include <utf8.h>

#include "common/src/utils/filesystem/path.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using vantor::filesystem::path;

using fuzzing::require;

void exercise(const path& p, std::string_view text) {
    p.generic_string();
    p.generic_string_or_dot();
    p.windows_string();
    p.posix_string();
    p.abbreviated();
    p.filename();
    p.extension();
    p.parent_path();
    p.has_folder_root();
    p.with_native_root();
    std::hash<path>{}(p);
    const path normal = p.lexically_normal();
    require(normal.lexically_normal() == normal, "normalising twice changes the path", text);
    path renamed = p;
    renamed.replace_last_component("name");
    const path joined = path::from_posix("/base") / p;
    require(p.is_absolute() || joined.components().size() == 1 + p.components().size(),
            "a relative path joined loses components", text);
    try {
        p.native_u16string();
        p.native_wstring();
    } catch (const utf8::exception&) {
        // Text that is not UTF-8 cannot become a wide system call's path.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const path generic(text);
    exercise(generic, text);
    require(path(generic.generic_string()) == generic, "the generic form reads back otherwise",
            text);

    const path windows = path::from_windows(text);
    exercise(windows, text);
    // A relative path whose first name reads like a drive ("C:" of "\\C:\\x")
    // is written as that drive on purpose: callers build Windows texts from
    // names read by another rule that way.
    const bool driveLikeName = windows.is_relative() && !windows.components().empty() &&
                               windows.components().front().size() >= 2 &&
                               windows.components().front()[1] == ':';
    require(driveLikeName || path::from_windows(windows.windows_string()) == windows,
            "the Windows form reads back otherwise", text);

    const path posix = path::from_posix(text);
    exercise(posix, text);
    require(path::from_posix(posix.posix_string()) == posix, "the POSIX form reads back otherwise",
            text);

    const path native = path::from_native(text);
    require(path::from_native(native.native()) == native, "the native form reads back otherwise",
            text);
    exercise(path::parseComponents(text), text);

    if (size % 2 == 0) {
        std::u16string wide(size / 2, u'\0');
        for (std::size_t i = 0; i < wide.size(); ++i) {
            wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        try {
            exercise(path(std::u16string_view(wide)), text);
        } catch (const utf8::exception&) {
            // Unpaired surrogates are refused by the conversion.
        }
    }
    return 0;
}
