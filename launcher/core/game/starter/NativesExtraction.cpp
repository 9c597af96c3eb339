/*
 * Walks a zip archive entry by entry and writes the ones the library's filter accepts below the
 * natives folder. A refused name or a symbolic link costs only a warning and the walk goes on,
 * while a minizip or file error ends it and becomes a launch error. One minizip code steers the
 * loop: it stays UNZ_OK while there are entries and ends as UNZ_END_OF_LIST_OF_FILE when all were
 * visited. Files written before an error stay in place.
 */
#include "launcher/core/game/starter/NativesExtraction.h"

#include "common/src/utils/filesystem/atomic_file.h"
#include "launcher/core/game/launch/SafeNames.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace tarvelund_java {

namespace fs = vantor::filesystem;
using model::LaunchError;
using model::LaunchErrors;

namespace {

constexpr int kUnixHost = 3;
constexpr std::size_t kBlockBytes = 64 * 1024;
// The longest path Linux takes, without its terminating zero.
constexpr std::uint64_t kMaxEntryNameBytes = 4095;

// Closes the archive on every way out of the extraction; unique_ptr doesn't call it for a null
// handle, so a failed open closes nothing.
struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

LaunchError minizipError(const fs::path& archive, fs::base_filesystem& filesystem, int code) {
    LaunchError error(LaunchErrors::CANT_EXTRACT_NATIVES);
    error.setFile(archive, filesystem)
        .addDetails("Minizip error while extracting: " + std::to_string(code));
    return error;
}

// The upper byte of the version field names the system that made the entry, and only for Unix do
// the upper 16 bits of the attributes hold a file mode. Attributes 0xA1FF0000 give mode 0xA1FF,
// whose type bits 0xA000 are S_IFLNK.
bool isSymbolicLink(const unz_file_info64& info) {
    return (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Copies the current entry's bytes to the target; a minizip code or UNZ_OK.
int saveEntry(void* archive, fs::base_filesystem& filesystem, const fs::path& target) {
    std::error_code ec;
    // An archive need not list a folder before the files in it, so the parent is made here too.
    if (!filesystem.create_directories(target.parent_path(), ec)) {
        return UNZ_ERRNO;
    }
    int code = unzOpenCurrentFile(archive);
    if (code != UNZ_OK) {
        return code;
    }
    fs::atomic_file out(filesystem, target);
    // When the open fails the loop is skipped, but the archive entry is still closed below.
    bool written = out.open(ec);
    std::vector<char> block(kBlockBytes);
    while (written) {
        const int count =
            unzReadCurrentFile(archive, block.data(), static_cast<unsigned>(block.size()));
        if (count < 0) {
            code = count;
            break;
        }
        if (count == 0) {
            break;
        }
        written = out.write(block.data(), static_cast<std::size_t>(count), ec);
    }
    // Minizip reports a checksum mismatch only on closing a fully read entry, so this result has
    // to be looked at before the commit. A read error found earlier takes precedence over it.
    const int closed = unzCloseCurrentFile(archive);
    if (code != UNZ_OK) {
        return code;
    }
    if (closed != UNZ_OK) {
        return closed;
    }
    // Committing comes last, so the target name only receives contents that were read, checked and
    // written whole.
    if (!written || !out.commit(ec)) {
        return UNZ_ERRNO;
    }
    return UNZ_OK;
}

}  // namespace

bool isSafeArchiveEntryName(const std::string& name) {
    std::string trimmed = name;
    // Folder entries end in "/", so "lib/x64/" is judged as "lib/x64"; a name of slashes alone
    // becomes empty and is refused.
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return !trimmed.empty() && trimmed.find('\0') == std::string::npos &&
           launch::isSafeRelativePath(trimmed);
}

std::optional<LaunchError> extractArchive(fs::base_filesystem& filesystem, const fs::path& archive,
                                          const GameLibrary& library,
                                          const fs::path& nativesDirectory,
                                          const LaunchLogSink& sink) {
    Archive zip(unzOpen64(archive.native().c_str()));
    if (!zip) {
        LaunchError error(LaunchErrors::CANT_EXTRACT_NATIVES);
        error.setFile(archive, filesystem).addDetails("Cannot open archive!");
        return error;
    }
    unz_global_info64 global{};
    // An archive without entries is a success, settled before minizip is asked for a first entry
    // that doesn't exist.
    if (unzGetGlobalInfo64(zip.get(), &global) == UNZ_OK && global.number_entry == 0) {
        return std::nullopt;
    }
    int code = unzGoToFirstFile(zip.get());
    while (code == UNZ_OK) {
        unz_file_info64 info{};
        // This first call fetches only the header, to learn the name's length; the second one
        // fills a buffer of exactly that size.
        code = unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (code != UNZ_OK) {
            break;
        }
        // The library neither terminates a name that fills the buffer nor
        // bounds it: the name is read at the length it reports, and one no
        // path could hold refuses the archive.
        if (info.size_filename > kMaxEntryNameBytes) {
            LaunchError error(LaunchErrors::CANT_EXTRACT_NATIVES);
            error.setFile(archive, filesystem)
                .addDetails("An entry name of " + std::to_string(info.size_filename) +
                            " bytes is longer than a path can be");
            return error;
        }
        std::string entry(info.size_filename, '\0');
        code = unzGetCurrentFileInfo64(zip.get(), &info, entry.data(),
                                       static_cast<uLong>(entry.size()), nullptr, 0, nullptr, 0);
        if (code != UNZ_OK) {
            break;
        }
        // The filter runs before the name check, so entries the library leaves out cause no
        // warnings.
        if (library.shouldExtract(entry)) {
            if (!isSafeArchiveEntryName(entry) || isSymbolicLink(info)) {
                sinkLine(sink, LogEntry::Level::Warn,
                         "Skipped entry '" + entry + "' of " + archive.nativeString() +
                             ": it would not stay a plain file in the natives folder");
            } else if (entry.back() == '/') {
                std::error_code ec;
                // Cuts the trailing slashes: in "lib/x64/" the last other character is at index 6,
                // so 7 characters remain.
                const std::string folder = entry.substr(0, entry.find_last_not_of('/') + 1);
                if (!filesystem.create_directories(
                        nativesDirectory / fs::path::parseComponents(folder), ec)) {
                    code = UNZ_ERRNO;
                    break;
                }
            } else {
                code = saveEntry(zip.get(), filesystem,
                                 nativesDirectory / fs::path::parseComponents(entry));
                if (code != UNZ_OK) {
                    break;
                }
            }
        }
        code = unzGoToNextFile(zip.get());
    }
    if (code == UNZ_END_OF_LIST_OF_FILE) {
        return std::nullopt;
    }
    return minizipError(archive, filesystem, code);
}

}  // namespace tarvelund_java
