#pragma once
// Appends one streamed value to a log line in the form an std::ostream gives
// it. Texts and integers, which busy paths such as every network transfer log
// several times, are appended directly; any other value goes through a stream
// of its own, so a format flag set by a manipulator lasts for that value only.
// Pure functions, any thread.

#include <charconv>
#include <concepts>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace logging::detail {

// A value with a log form of its own (a path's abbreviated form, which hides
// registered sensitive folders) is written in that form.
template <typename T>
concept HasLogForm = requires(const T& value) {
    { value.abbreviated() } -> std::convertible_to<std::string>;
};

template <typename T>
concept PlainText =
    std::same_as<std::decay_t<T>, std::string> || std::same_as<std::decay_t<T>, std::string_view> ||
    std::same_as < std::decay_t<T>,
const char* > || std::same_as<std::decay_t<T>, char*>;

// Integers a stream writes in decimal: not bool and not the character types.
template <typename T>
concept PlainInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
    !std::same_as<T, signed char> && !std::same_as<T, unsigned char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <typename T>
void writeLogForm(std::ostream& out, const T& value) {
    if constexpr (HasLogForm<T>) {
        out << value.abbreviated();
    } else {
        out << value;
    }
}

// False when the value cannot be written (its stream fails, or it is a null
// C text): the line it belongs to is then dropped, as a failed stream drops it.
template <typename T>
bool appendLogForm(std::string& line, const T& value) {
    if constexpr (HasLogForm<T>) {
        line += value.abbreviated();
    } else if constexpr (PlainText<T> && std::is_pointer_v<T>) {
        if (value == nullptr) {
            return false;
        }
        line += value;
    } else if constexpr (PlainText<T>) {
        line += value;
    } else if constexpr (std::same_as<T, char>) {
        line += value;
    } else if constexpr (PlainInteger<T>) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        line.append(digits, written.ptr);
    } else {
        std::ostringstream out;
        writeLogForm(out, value);
        if (out.fail()) {
            return false;
        }
        line += out.str();
    }
    return true;
}

// What a manipulator such as std::endl writes.
inline bool appendManipulator(std::string& line, std::ostream& (*manipulator)(std::ostream&)) {
    std::ostringstream out;
    out << manipulator;
    if (out.fail()) {
        return false;
    }
    line += out.str();
    return true;
}

}  // namespace logging::detail
