#include "common/src/utils/logging/Log.h"

#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/logging/LogLineFormat.h"

#include <string_view>

LogMessage::LogMessage() {
    text_.setstate(std::ios::failbit);
}

LogMessage::LogMessage(logging::LogLevel level, const char* sourcePath, std::size_t pathLength,
                       int line) {
    if (level == logging::LogLevel::Debug) {
        text_.setstate(std::ios::failbit);
        return;
    }
    header_ = logging::formatLogHeader(level, std::string_view(sourcePath, pathLength), line);
    text_ << header_;
}

LogMessage::~LogMessage() {
    if (text_.fail()) {
        return;
    }
    std::shared_ptr<logging::LogSystem> system = logging::currentLogSystem();
    if (!system) {
        return;
    }
    std::string line = text_.str();
    if (sensitive_) {
        std::string_view message = std::string_view(line).substr(header_.size());
        line = header_ + logging::sealSensitive(message);
    }
    system->write(line);
}

void LogMessage::swap(LogMessage& other) noexcept {
    text_.swap(other.text_);
    header_.swap(other.header_);
    std::swap(sensitive_, other.sensitive_);
}
