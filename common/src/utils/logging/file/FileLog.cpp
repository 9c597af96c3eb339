#include "common/src/utils/logging/file/FileLog.h"

#include "common/src/utils/logging/LogDestinations.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace logging {

void setupFileLog(vantor::filesystem::base_filesystem& filesystem,
                  const vantor::filesystem::path& file, bool append) {
    std::error_code ignored;
    filesystem.create_directories(file.parent_path(), ignored);

    // Text mode, so a line ends the platform's way; no sharing lock, so the
    // file can be read while the launcher runs.
    std::string native = file.native();
    std::filesystem::path streamPath(std::u8string(native.begin(), native.end()));
    auto stream = std::make_shared<std::ofstream>(
        streamPath, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);

    LogSink writer = [stream](std::string_view line) {
        stream->write(line.data(), static_cast<std::streamsize>(line.size()));
        *stream << '\n';
        stream->flush();
    };
    detail::setFileWriter(writer);
    if (auto current = currentLogSystem()) {
        current->setSink(std::move(writer));
    }
    detail::markLoggerInstalled();
}

}  // namespace logging
