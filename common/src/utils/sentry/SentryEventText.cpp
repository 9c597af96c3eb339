/*
 * Cuts the source position and the message out of a log line's text, and makes event ids. Both
 * text functions look for the first "]", so brackets later in the message do no harm.
 */
#include "common/src/utils/sentry/SentryEventText.h"

#include <random>

namespace sentry {

std::string culpritOf(std::string_view text) {
    std::size_t bracket = text.find(']');
    if (bracket == std::string_view::npos) {
        return std::string();
    }
    // For "Error: Product.cpp(42)] Failed" the bracket is at 22 and the separator at 5, so the 15
    // characters from 7 are returned.
    std::size_t separator = text.substr(0, bracket).rfind(": ");
    if (separator == std::string_view::npos) {
        return std::string();
    }
    std::size_t start = separator + 2;
    return std::string(text.substr(start, bracket - start));
}

std::string eventMessageOf(std::string_view scrubbedText, std::string_view culprit) {
    std::string message(scrubbedText.empty() ? culprit : scrubbedText);
    std::size_t bracket = scrubbedText.find(']');
    if (bracket != std::string_view::npos) {
        // The "]" and the blank after it close the header.
        std::size_t restStart = bracket + 2;
        // With "]" as the last character restStart is size + 1, for which substr would throw.
        std::string_view rest =
            restStart < scrubbedText.size() ? scrubbedText.substr(restStart) : std::string_view();
        if (!rest.empty()) {
            message = std::string(culprit);
            message += ' ';
            message += rest;
        }
    }
    return message;
}

std::string newEventId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::mt19937 generator(source());
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id(32, '0');
    for (std::size_t i = 0; i < id.size(); ++i) {
        id[i] = i == 12 ? '4' : kDigits[digit(generator)];
    }
    return id;
}

}  // namespace sentry
