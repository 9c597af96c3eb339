#pragma once
// The Windows bridge pipes: "\\.\pipe\in_<text>_<pid>" (the launcher writes)
// and "\\.\pipe\out_<text>_<pid>" (the launcher reads), byte mode, local
// clients only, one instance each, the first instance of their name and open
// to the current user alone. A client whose process id is not the game's is
// disconnected with one log line. After a broken pipe or a refused frame the
// game is disconnected and may connect again.
//
// Threads: see IPipeServer. The server owns both pipe handles and the
// connection task.

#include <windows.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>

#include "launcher/core/game/bridge/PipeExchange.h"
#include "launcher/core/game/bridge/PipeServer.h"
#include "launcher/core/game/bridge/transport/PipeHandleChannel_Windows.h"

namespace GameBridge {

class PipeServerWindows final : public IPipeServer {
public:
    PipeServerWindows() = default;
    ~PipeServerWindows() override;
    PipeServerWindows(const PipeServerWindows&) = delete;
    PipeServerWindows& operator=(const PipeServerWindows&) = delete;

    bool createPipes(const std::string& text, std::int64_t number,
                     const vantor::filesystem::path& folder) override;
    bool isConnected() override;
    bool write(const std::string& payload) override;
    std::string read() override;
    void close() override;

private:
    void OpenPipes();
    // After the exchange ended: disconnects the game and waits for its next
    // connection. On the bridge worker's thread.
    void waitForGameAgain();
    // Waits until the game's process has connected to the pipe; false when
    // the connection fails or the server is closing.
    bool connectGame(HANDLE pipe, const std::wstring& name);

    std::wstring inPipeName;
    std::wstring outPipeName;
    std::atomic<bool> closing{false};
    HANDLE inPipe = INVALID_HANDLE_VALUE;
    HANDLE outPipe = INVALID_HANDLE_VALUE;
    ULONG expectedProcess = 0;
    std::optional<VantorServicesTransport::PipeHandleChannel> inChannel;
    std::optional<VantorServicesTransport::PipeHandleChannel> outChannel;
    PipeExchange exchange;
    std::future<void> connectionTask;
};

}  // namespace GameBridge
