#pragma once
// Reads one log4j XML event that the game wrote ("<log4j:Event ...>" up to its
// "</log4j:Event>") into a log entry. Stateless; any thread.

#include <optional>
#include <string>

#include "launcher/core/game/launch/LogEntry.h"

namespace tarvelund_java {

struct Log4jPiece {
    // The event's entry (source Game), its message with the token masked and
    // the throwable's text after a line break; none when the piece is
    // well-formed but holds no event.
    std::optional<LogEntry> entry;
    // tinyxml2's name of the error ("XML_ERROR_PARSING_ELEMENT") when the
    // piece is not well-formed XML; empty otherwise.
    std::string parseError;
};

Log4jPiece parseLog4jPiece(const std::string& piece);

// The level named by a log4j "level" attribute, ignoring case. "TRACE" reads
// as Debug; a missing or unknown name reads as Info.
LogEntry::Level log4jLevel(const std::string& name);

}  // namespace tarvelund_java
