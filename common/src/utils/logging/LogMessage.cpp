/*
 * Collects one statement's line and writes it to the current log when the object is destroyed. The
 * constructor puts the header in front and remembers its length, so the destructor can leave the
 * header of a sensitive line readable and seal just what follows it.
 */
#include "common/src/utils/logging/Log.h"

#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/logging/LogLineFormat.h"

#include <utility>

namespace {

// Room for the header and a message with an address in one allocation.
constexpr std::size_t kTypicalLineBytes = 192;

}  // namespace

LogMessage::LogMessage() = default;

LogMessage::LogMessage(logging::LogLevel level, const char* sourcePath, std::size_t pathLength,
                       int line) {
    // Returns before enabled_ is set, so a Debug line costs no header and no reservation.
    if (level == logging::LogLevel::Debug) {
        return;
    }
    enabled_ = true;
    line_.reserve(kTypicalLineBytes);
    logging::appendLogHeader(line_, level, std::string_view(sourcePath, pathLength), line);
    headerLength_ = line_.size();
}

LogMessage::~LogMessage() {
    if (!enabled_) {
        return;
    }
    // The shared pointer keeps the log alive through the write, even if a shutdown releases it
    // meanwhile.
    std::shared_ptr<logging::LogSystem> system = logging::currentLogSystem();
    if (!system) {
        return;
    }
    if (sensitive_) {
        std::string sealed(header());
        sealed += logging::sealSensitive(std::string_view(line_).substr(headerLength_));
        system->write(sealed);
        return;
    }
    system->write(line_);
}

void LogMessage::swap(LogMessage& other) noexcept {
    line_.swap(other.line_);
    std::swap(headerLength_, other.headerLength_);
    std::swap(enabled_, other.enabled_);
    std::swap(sensitive_, other.sensitive_);
}
