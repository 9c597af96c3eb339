#pragma once
// One started child program: its standard output and error on an optional pipe
// read on a thread of its own, and its exit reported through a close callback.
//
// Threads: the client creates, starts and releases the object on its own thread;
// the output callback runs on the read thread, the close callback on the exit
// wait thread, and the two may overlap. The object is shared; the last holder
// destroys it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"

class Process {
public:
    using CloseCallback = std::function<void(std::uint32_t exitCode)>;
    using OutputCallback = std::function<void(const std::string& chunk)>;

    virtual ~Process() = default;

    // Starts the program; at most once per object. On failure `error` holds the
    // system's message and the result is false.
    virtual bool start(std::string& error) = 0;

    // The child's process id; 0 before start.
    virtual std::uint64_t processId() const = 0;

    // The callback runs once with the exit code when the child has ended and its
    // output has been read to the end (at once when that has already happened).
    // Replacing a callback waits for a running one to return.
    virtual bool setCloseCallback(CloseCallback callback, std::string& error) = 0;

    // Creates the output pipe before start; start hands it to the child as its
    // standard output and error and reads it. Chunks are raw bytes, cut wherever
    // a read ends.
    virtual bool createStdoutPipe(std::string& error, OutputCallback callback) = 0;

    // Adds a variable to the environment the child starts with, in place of
    // one of that name it would inherit; before start. False where children
    // are not told things this way (Windows: the bridge's pipe names are
    // fixed kernel object names).
    virtual bool addEnvironment(const std::string& name, const std::string& value) {
        static_cast<void>(name);
        static_cast<void>(value);
        return false;
    }

    // The program path (canonical form).
    virtual vantor::filesystem::path executable() const = 0;

    // The working directory the program starts in (canonical form).
    virtual vantor::filesystem::path directory() const = 0;

    // Builds the platform's process for the canonical forms of both paths
    // (a path the filesystem cannot resolve is kept as given); nothing is
    // started. The filesystem is used only during the call.
    static std::shared_ptr<Process> create(vantor::filesystem::base_filesystem& filesystem,
                                           const vantor::filesystem::path& workingDirectory,
                                           const vantor::filesystem::path& executable,
                                           std::vector<std::string> arguments);

    // Starts a program detached with no pipes and no monitoring; true when it
    // started.
    static bool startStandalone(const vantor::filesystem::path& workingDirectory,
                                const vantor::filesystem::path& executable);
};
