#include "launcher/core/controller/IsoTime.h"

#include <date/date.h>

#include <chrono>

namespace controller {

std::string nowAsIso8601Seconds() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return date::format("%FT%TZ", now);
}

std::string nowAsIso8601() {
    const auto now =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return date::format("%FT%TZ", now);
}

}  // namespace controller
