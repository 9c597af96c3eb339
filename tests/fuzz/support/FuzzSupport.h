#pragma once
// Set-up and checks shared by the fuzz targets; called on the fuzzing thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fuzzing {

// Gives the launcher's log a sink that drops every line; called from
// LLVMFuzzerInitialize. Without one the log keeps its start-up buffer growing
// from input to input, which libFuzzer's leak check would have to scan after
// nearly every run.
void quietLog();

// Ends the run as a failed check, with what failed and the text it failed on:
// libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what, std::string_view text = {});

inline void require(bool holds, const char* what, std::string_view text = {}) {
    if (!holds) {
        fail(what, text);
    }
}

// An input whose first byte picks a variant (a reader, a mode, a chunk size)
// and whose rest is the text; none for the empty input.
struct SelectedInput {
    std::uint8_t selector;
    std::string_view rest;
};
std::optional<SelectedInput> selectFirstByte(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
