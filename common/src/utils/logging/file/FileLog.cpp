#include "common/src/utils/logging/file/FileLog.h"

#include "common/src/utils/logging/LogDestinations.h"

#include <cstdio>
#include <memory>
#include <string>

namespace logging {

void setupFileLog(vantor::filesystem::base_filesystem& filesystem,
                  const vantor::filesystem::path& file, bool append) {
    std::error_code ignored;
    filesystem.create_directories(file.parent_path(), ignored);

    // Text mode, so a line ends the platform's way; no sharing lock, so the
    // file can be read while the launcher runs. Opened through the filesystem
    // so that a started game or updater never inherits the descriptor.
    std::error_code openError;
    std::FILE* opened = filesystem.open_file(file, append ? "a" : "w", openError);
    std::shared_ptr<std::FILE> stream(opened, [](std::FILE* handle) {
        if (handle != nullptr) {
            std::fclose(handle);
        }
    });

    LogSink writer = [stream](std::string_view line) {
        if (!stream) {
            return;
        }
        std::fwrite(line.data(), 1, line.size(), stream.get());
        std::fputc('\n', stream.get());
        std::fflush(stream.get());
    };
    detail::setFileWriter(writer);
    if (auto current = currentLogSystem()) {
        current->setSink(std::move(writer));
    }
    detail::markLoggerInstalled();
}

}  // namespace logging
