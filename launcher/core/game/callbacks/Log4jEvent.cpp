/*
 * Turns one piece of log4j XML into a log entry, using tinyxml2. parseLog4jPiece parses the piece,
 * looks up the event element and collects its attributes and child texts through two helpers that
 * turn missing values into empty strings. The result has three forms: a parse error, an entry, or
 * neither.
 */
#include "launcher/core/game/callbacks/Log4jEvent.h"

#include <tinyxml2.h>

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/core/game/callbacks/SessionTokenMask.h"

namespace tarvelund_java {
namespace {

std::string attribute(const tinyxml2::XMLElement& element, const char* name) {
    const char* value = element.Attribute(name);
    // tinyxml2 returns null for a missing attribute, and building a std::string from null is
    // undefined.
    return value ? std::string(value) : std::string();
}

std::string childText(const tinyxml2::XMLElement& element, const char* name) {
    const auto* child = element.FirstChildElement(name);
    // GetText is also null when the element exists but is empty, so both cases end as an empty
    // string.
    const char* text = child ? child->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

}  // namespace

LogEntry::Level log4jLevel(const std::string& name) {
    static const std::array<std::pair<const char*, LogEntry::Level>, 6> levels{{
        {"Fatal", LogEntry::Level::Fatal},
        {"Error", LogEntry::Level::Error},
        {"Warn", LogEntry::Level::Warn},
        {"Info", LogEntry::Level::Info},
        {"Debug", LogEntry::Level::Debug},
        {"Trace", LogEntry::Level::Debug},
    }};
    for (const auto& [text, level] : levels) {
        if (utils::equalsIgnoreCase(name, text)) {
            return level;
        }
    }
    return LogEntry::Level::Info;
}

Log4jPiece parseLog4jPiece(const std::string& piece) {
    Log4jPiece result;
    // Entity processing turns "&lt;" back into "<"; preserved whitespace keeps the line breaks and
    // indentation of messages and stack traces.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    auto parsed = document.Parse(piece.data(), piece.size());
    if (parsed != tinyxml2::XML_SUCCESS) {
        result.parseError = tinyxml2::XMLDocument::ErrorIDToName(parsed);
        return result;
    }
    // tinyxml2 doesn't resolve namespaces, so the prefix is simply part of the name and needs no
    // declaration in the piece.
    const auto* event = document.FirstChildElement("log4j:Event");
    if (!event) {
        return result;
    }
    auto message = maskSessionToken(childText(*event, "log4j:Message"));
    auto throwable = childText(*event, "log4j:Throwable");
    if (!throwable.empty()) {
        message += "\n" + throwable;
    }
    std::int64_t milliseconds = 0;
    // A stamp beyond what the entry's ticks can hold is as good as none.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10'000;
    // With 10,000 ticks per millisecond, the limit is 922337203685477 ms. A missing, malformed or
    // larger stamp becomes 0 instead of overflowing in the conversion.
    if (event->QueryInt64Attribute("timestamp", &milliseconds) != tinyxml2::XML_SUCCESS ||
        milliseconds > kLimit || milliseconds < -kLimit) {
        milliseconds = 0;
    }
    result.entry.emplace(LogEntry::Source::Game, log4jLevel(attribute(*event, "level")),
                         attribute(*event, "logger"), attribute(*event, "thread"),
                         std::move(message), LogEntry::timestampFromMilliseconds(milliseconds));
    return result;
}

}  // namespace tarvelund_java
