#pragma once
// JSON text can name UTF-16 code units through "\u" escapes. A surrogate
// that is not half of a pair (a low one alone, a high one not followed by a
// low one) names no character: the parser would turn it into bytes that are
// not UTF-8 or into a character the text never held, and the writer would
// then put U+FFFD in its place. Stateless; any thread.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantor::json {

// The offset of the first such escape inside a string of the text (comments
// are skipped), nothing when there is none. Text that is not JSON is left to
// the parser: only well-formed escapes are judged.
std::optional<std::size_t> findUnpairedSurrogateEscape(std::string_view text);

}  // namespace vantor::json
