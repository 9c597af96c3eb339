/*
 * An error is a kind plus four optional parts: a file, a URL, details and a name. Code that raises
 * one picks the kind in the constructor and chains setters to add what it knows, and toString
 * turns the result into readable text. The macros at the end give reflection the names of the
 * enumerators and fields, and toString relies on the former. All parts are owned by value, so a
 * copy does not depend on its source.
 */
#pragma once
// Why preparing, installing or starting a game failed. A plain value: raising
// sites build one on their own thread and hand copies on.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include "common/src/reflection/Reflection.h"

namespace vantor::filesystem {
// setFile takes these two by reference only, so forward declarations are enough here; the source
// file includes the full headers.
class path;
class base_filesystem;
}  // namespace vantor::filesystem

namespace model {

// Values count up from 0 to 33 (CANT_WRITE_FILE). Inserting a kind in the middle renumbers all
// that follow it, and a new kind also has to go into the macro list below.
enum class LaunchErrors : std::int32_t {
    CANT_READ_ASSET_INDEX = 0,
    CORRUPT_ASSET_INDEX,
    CANT_CREATE_DIRECTORY,
    FAILED_TO_INSTALL_VERSION,
    FAILED_TO_MOVE_DOWNLOAD,
    CANT_EXTRACT_NATIVES,
    INVALID_LIBRARY_ZIP,
    CANT_COPY_FILE,
    GAME_MISSING,
    JAVA_MISSING,
    CANT_MONITOR_GAME_OUTPUT,
    CANT_RUN_JAVA,
    CANT_MONITOR_GAME,
    FAILED_TO_DOWNLOAD,
    FAILED_TO_START_DOWNLOAD,
    CANT_DELETE_CORRUPT_FILE,
    CANT_ACCESS_FILE,
    INTERNAL_ERROR,
    CANT_CREATE_TEMP_DIR,
    CORRUPT_VERSION,
    LOG_CONFIG_NOT_A_FILE,
    LOG_CONFIG_NOT_SUPPORTED,
    INVALID_GAME_DIR,
    DOWNLOAD_HASH_MISMATCH,
    MISSING_FILES_OFFLINE,
    INVALID_MANIFEST,
    UNSUPPORTED_COMPRESSION,
    CANT_SET_PERMISSIONS,
    CANT_MOVE_FILE,
    CANT_DELETE_FILE,
    CANT_CREATE_SYMLINK,
    CANT_DECOMPRESS,
    CANT_RUN_PROGRAM,
    CANT_WRITE_FILE,
};

enum class LaunchErrorFileState : std::int32_t {
    File = 0,
    Directory,
    Symlink,
    Unknown,
    Nonexistent
};

struct LaunchErrorFile : reflection::ReflectedStruct {
    std::string path;
    std::string filename;
    // Starts as File, so a hand-built entry claims a regular file until this is set; setFile sets
    // it from the filesystem.
    LaunchErrorFileState exists = LaunchErrorFileState::File;
};

// Moving one copies it: the source keeps its value.
struct LaunchError : reflection::ReflectedStruct {
    LaunchError() = default;
    explicit LaunchError(LaunchErrors kind) : error(kind) {}
    // Declaring the copy operations keeps the compiler from generating moves, so std::move on an
    // error falls back to these.
    LaunchError(const LaunchError&) = default;
    LaunchError& operator=(const LaunchError&) = default;

    // No kind stands for "no error": a default-built object reads as CANT_READ_ASSET_INDEX.
    // Success has to be expressed outside this type, as with an empty GameInstance::errors.
    LaunchErrors error = LaunchErrors::CANT_READ_ASSET_INDEX;
    std::optional<LaunchErrorFile> file;
    std::optional<std::string> url;
    std::optional<std::string> details;
    std::optional<std::string> name;

    // The kind's name, then each present part on a line of its own.
    std::string toString() const;

    // The first call sets the details and later calls append on a new line, so context can be
    // added as an error is passed along.
    LaunchError& addDetails(const std::string& text);
    // Keeps the message text only; the code's number and category are lost.
    LaunchError& addDetails(const std::error_code& code);
    LaunchError& setUrl(const std::string& text);
    LaunchError& setName(const std::string& text);
    // Records the path and what stands there now; never fails, also for a
    // missing or unreadable path.
    LaunchError& setFile(const vantor::filesystem::path& path,
                         vantor::filesystem::base_filesystem& filesystem);
};

}  // namespace model

// toString prints these enumerator names through enumToString, so renaming a kind changes the
// text.
VANTOR_REFLECT_ENUM(model::LaunchErrors, "LaunchErrors", CANT_READ_ASSET_INDEX, CORRUPT_ASSET_INDEX,
                    CANT_CREATE_DIRECTORY, FAILED_TO_INSTALL_VERSION, FAILED_TO_MOVE_DOWNLOAD,
                    CANT_EXTRACT_NATIVES, INVALID_LIBRARY_ZIP, CANT_COPY_FILE, GAME_MISSING,
                    JAVA_MISSING, CANT_MONITOR_GAME_OUTPUT, CANT_RUN_JAVA, CANT_MONITOR_GAME,
                    FAILED_TO_DOWNLOAD, FAILED_TO_START_DOWNLOAD, CANT_DELETE_CORRUPT_FILE,
                    CANT_ACCESS_FILE, INTERNAL_ERROR, CANT_CREATE_TEMP_DIR, CORRUPT_VERSION,
                    LOG_CONFIG_NOT_A_FILE, LOG_CONFIG_NOT_SUPPORTED, INVALID_GAME_DIR,
                    DOWNLOAD_HASH_MISMATCH, MISSING_FILES_OFFLINE, INVALID_MANIFEST,
                    UNSUPPORTED_COMPRESSION, CANT_SET_PERMISSIONS, CANT_MOVE_FILE, CANT_DELETE_FILE,
                    CANT_CREATE_SYMLINK, CANT_DECOMPRESS, CANT_RUN_PROGRAM, CANT_WRITE_FILE)
VANTOR_REFLECT_ENUM(model::LaunchErrorFileState, "LaunchErrorFileState", File, Directory, Symlink,
                    Unknown, Nonexistent)
VANTOR_REFLECT_RECORD(model::LaunchErrorFile, path, filename, exists)
VANTOR_REFLECT_RECORD(model::LaunchError, error, file, url, details, name)
