#pragma once
// The Linux form of the bridge's named pipes: two Unix-domain stream sockets,
// "in_<text>_<pid>" and "out_<text>_<pid>", listening in the bridge folder
// (BridgeFolder.h), which must be a real folder of the user with mode 0700.
// The game finds the folder in its environment and the names from its own
// process id, as it finds the Windows pipes. A connection whose peer
// (SO_PEERCRED) is not the game's process is closed with one log line. After
// a broken pipe or a refused frame the connection is closed and the game may
// connect again.
//
// Threads: see IPipeServer. The server owns its sockets, the stop event and
// the connection thread.

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "launcher/core/game/bridge/PipeExchange.h"
#include "launcher/core/game/bridge/PipeServer.h"
#include "launcher/core/game/bridge/transport/SocketChannel_Posix.h"

namespace GameBridge {

class PipeServerPosix final : public IPipeServer {
public:
    PipeServerPosix() = default;
    ~PipeServerPosix() override;
    PipeServerPosix(const PipeServerPosix&) = delete;
    PipeServerPosix& operator=(const PipeServerPosix&) = delete;

    bool createPipes(const std::string& text, std::int64_t number,
                     const vantor::filesystem::path& folder) override;
    bool isConnected() override;
    bool write(const std::string& payload) override;
    std::string read() override;
    void close() override;

private:
    void waitForGame();
    // After the exchange ended: closes the connection and starts waiting for
    // the game's next one. On the bridge worker's thread.
    void waitForGameAgain();
    // The connected sockets, once the connection thread has ended.
    void closeConnection();
    // The next connection from the game's process, or -1 once stopped.
    int acceptGame(int listener, const std::string& name);

    pid_t expected_ = 0;
    std::string inPath_;
    std::string outPath_;
    int inListener_ = -1;
    int outListener_ = -1;
    int inSocket_ = -1;
    int outSocket_ = -1;
    int stopEvent_ = -1;
    std::optional<VantorServicesTransport::SocketChannel> inChannel_;
    std::optional<VantorServicesTransport::SocketChannel> outChannel_;
    PipeExchange exchange_;
    std::thread connection_;
};

}  // namespace GameBridge
