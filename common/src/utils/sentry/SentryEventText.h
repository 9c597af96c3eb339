#pragma once
// The parts of an event taken from the text of an error log line, and event
// ids. Pure functions apart from the random source; any thread.

#include <string>
#include <string_view>

namespace sentry {

// The text between the last ": " before the first "]" and that "]": for a log
// line, the source file's name and line, "Product.cpp(42)". Empty when the
// text has no such part.
std::string culpritOf(std::string_view text);

// The event's message from the scrubbed line and the culprit: the culprit, a
// blank and the line's text after its header; the scrubbed line itself when
// it has no header or nothing after it; the culprit when the line is empty.
std::string eventMessageOf(std::string_view scrubbedText, std::string_view culprit);

// 32 lower-case hexadecimal digits, drawn uniformly, except the 13th, which is
// always "4".
std::string newEventId();

}  // namespace sentry
