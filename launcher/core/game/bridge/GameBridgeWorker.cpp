/*
 * Runs the bridge on one thread: it creates the pipes, queues two opening commands, then makes
 * passes until stopped, each reading at most one payload and writing at most one queued command.
 * Incoming commands reach the handler through a dispatcher, and once the handler reports that the
 * client is exiting, passes do nothing. Stopping wakes and joins the thread before the server is
 * closed.
 */
#include "launcher/core/game/bridge/GameBridgeWorker.h"

#include <utility>

#include "launcher/core/game/bridge/transport/BinaryStream.h"
#include "launcher/core/game/bridge/transport/CommandDispatch.h"
#include "launcher/core/game/bridge/transport/Commands.h"

namespace GameBridge {
namespace {

using namespace VantorServicesTransport;

std::string encode(const ICommand& command) {
    BinaryStream stream;
    writeCommand(command, stream);
    return stream.getAndReleaseData();
}

}  // namespace

GameBridgeWorker::GameBridgeWorker(std::unique_ptr<IPipeServer> server)
    : server_(std::move(server)) {}

GameBridgeWorker::~GameBridgeWorker() {
    stopBridge();
}

void GameBridgeWorker::startBridge(const std::string& text, std::int64_t number,
                                   vantor::filesystem::path folder) {
    if (task_.joinable()) {
        // Started again only after a stop; a running worker is waited for.
        task_.join();
    }
    task_ = std::thread([this, text, number, folder = std::move(folder)]() mutable {
        Start(std::move(text), number, std::move(folder));
    });
}

void GameBridgeWorker::Start(std::string text, std::int64_t number,
                             vantor::filesystem::path folder) {
    // A failure is logged by the server, which then never reports a
    // connection: the passes below do nothing until the bridge stops.
    server_->createPipes(text, number, folder);
    outgoing_.push_back(encode(CommandVerifyClientConnection(true)));
    outgoing_.push_back(
        encode(CommandConfigureTelemetry(std::make_shared<ConfigureTelemetryCmdWhiteList>(false))));
    while (!stop_.load()) {
        receiveLoop();
        std::unique_lock lock(wakeMutex_);
        wake_.wait_for(lock, kPassInterval, [this] { return stop_.load(); });
    }
}

void GameBridgeWorker::receiveLoop() {
    if (!server_->isConnected() || handler_.isClientExiting()) {
        return;
    }
    auto payload = server_->read();
    if (!payload.empty()) {
        BinaryStream stream(std::move(payload));
        if (auto dispatcher = readCommand(stream)) {
            dispatcher->dispatch(handler_);
        }
    }
    // A command leaves the queue only after write accepts it, so a refused one is tried again on
    // the next pass and the order is kept.
    if (!outgoing_.empty() && !handler_.isClientExiting() && server_->write(outgoing_.front())) {
        outgoing_.pop_front();
    }
}

void GameBridgeWorker::stopBridge() {
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing the flag and falling asleep.
        std::lock_guard lock(wakeMutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    if (task_.joinable()) {
        task_.join();
    }
    server_->close();
    // Reset only after the join, so that a later startBridge doesn't end at once.
    stop_.store(false);
}

}  // namespace GameBridge
