#pragma once
// The launcher's side of the game bridge for one launch: on a thread of its
// own it creates the pipes, queues the game's two start commands (connection
// verified, telemetry off) and then, every 100 ms until stopped, reads and
// handles one command from the game and writes one queued payload to it. After
// the game's exit notice it neither reads nor writes.
//
// Threads: startBridge and stopBridge on the game controller's threads; the
// handler, the queue and the server's read and write on the worker thread
// only. Owns its server and handler; the launch owns the worker.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/bridge/GameCommandHandler.h"
#include "launcher/core/game/bridge/PipeServer.h"

namespace GameBridge {

class GameBridgeWorker {
public:
    static constexpr std::chrono::milliseconds kPassInterval{100};

    explicit GameBridgeWorker(std::unique_ptr<IPipeServer> server = createPipeServer());
    // Stops a bridge still running.
    ~GameBridgeWorker();
    GameBridgeWorker(const GameBridgeWorker&) = delete;
    GameBridgeWorker& operator=(const GameBridgeWorker&) = delete;

    // The pipes are named after the text and the game's process id; the
    // folder is where the Linux sockets live (BridgeFolder.h).
    void startBridge(const std::string& text, std::int64_t number, vantor::filesystem::path folder);
    // Ends the worker after its current pass, then closes the pipes.
    void stopBridge();

    const GameCommandHandler& commandHandler() const { return handler_; }

private:
    void Start(std::string text, std::int64_t number, vantor::filesystem::path folder);
    void receiveLoop();

    GameCommandHandler handler_;
    std::unique_ptr<IPipeServer> server_;
    std::deque<std::string> outgoing_;
    std::atomic<bool> stop_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread task_;
};

}  // namespace GameBridge
