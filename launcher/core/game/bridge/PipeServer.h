#pragma once
// The launcher's end of the game bridge: two pipes the running game connects
// to, "in_" (the launcher writes, the game reads) and "out_" (the game writes,
// the launcher reads), each named after a text and the game's process id.
// Only the process with that id may connect; anyone else is disconnected.
//
// Threads: createPipes, isConnected, read and write on the bridge worker's
// thread; close once the worker has stopped calling them; the connection wait
// runs on a thread of the server's own. The bridge worker owns the server.

#include <cstdint>
#include <memory>
#include <string>

#include "common/src/utils/filesystem/path.h"

namespace GameBridge {

class IPipeServer {
public:
    virtual ~IPipeServer() = default;

    // Creates both pipes and starts waiting for the game (process `number`)
    // to connect. False, after a log line, when a pipe cannot be created.
    // The folder is where the Linux sockets live (made owner-only when
    // missing, refused unless private); Windows does not use it.
    virtual bool createPipes(const std::string& text, std::int64_t number,
                             const vantor::filesystem::path& folder) = 0;
    // The game has connected to both pipes and neither has broken since.
    virtual bool isConnected() = 0;
    // One frame with the payload; true when it was written whole.
    virtual bool write(const std::string& payload) = 0;
    // One received payload, or empty when no whole frame is waiting. Never
    // waits.
    virtual std::string read() = 0;
    // Releases the connection wait and the pipes.
    virtual void close() = 0;
};

// The platform's server.
std::unique_ptr<IPipeServer> createPipeServer();

// "in_" or "out_" followed by the text, "_" and the number in decimal.
std::string pipeName(const char* prefix, const std::string& text, std::int64_t number);

}  // namespace GameBridge
