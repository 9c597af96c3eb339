/*
 * Tests GameBridgeWorker against a pipe server held in memory, and GameCommandHandler on its own.
 * The worker owns the ScriptedServer, while the test keeps a shared pointer to the server's State:
 * it puts messages into fromGame, finds the worker's writes in toGame and steers failures through
 * failWrites. The worker runs in the background after startBridge(), so tests use waitUntil() to
 * wait for an effect and stopBridge() to end the run before the final checks.
 */
#include "launcher/core/game/bridge/GameBridgeWorker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "launcher/core/game/bridge/transport/BinaryStream.h"
#include "launcher/core/game/bridge/transport/CommandDispatch.h"
#include "launcher/core/game/bridge/transport/Commands.h"
#include "tests/launcher/core/game/bridge/BridgeLog.h"

namespace {

using namespace VantorServicesTransport;
using GameBridge::GameBridgeWorker;
using GameBridge::IPipeServer;

// Uses the transport's own writer, so the scripted messages have the format that the worker
// decodes.
std::string encode(const ICommand& command) {
    BinaryStream stream;
    writeCommand(command, stream);
    return stream.getAndReleaseData();
}

std::string telemetry(const std::string& name) {
    return encode(CommandSendTelemetry(std::make_shared<SendTelemetryCmdEvent>("", name)));
}

// A game on the other side of the pipes, played by the test.
class ScriptedServer : public IPipeServer {
public:
    // The mutex guards all the other fields, as the test and the worker both use them. The test
    // shares ownership, so it can look at the state whatever happens to the server object.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool created = false;
        bool connected = false;
        bool closed = false;
        std::string text;
        std::int64_t number = 0;
        std::deque<std::string> fromGame;
        std::vector<std::string> toGame;
        // How many of the next writes to refuse; each refused attempt takes one off.
        int failWrites = 0;
        // Counts attempts, including those that find no message.
        int reads = 0;
    };

    explicit ScriptedServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Succeeds at once and only records the arguments; the path is ignored. It doesn't signal the
    // condition variable, so waitUntil() notices the change on its next timed look.
    bool createPipes(const std::string& text, std::int64_t number,
                     const vantor::filesystem::path&) override {
        std::lock_guard lock(state_->mutex);
        state_->created = true;
        state_->text = text;
        state_->number = number;
        return true;
    }
    bool isConnected() override {
        std::lock_guard lock(state_->mutex);
        return state_->connected;
    }
    bool write(const std::string& payload) override {
        {
            std::lock_guard lock(state_->mutex);
            // A refused payload is not recorded, so toGame holds only what was accepted, in order.
            if (state_->failWrites > 0) {
                --state_->failWrites;
                return false;
            }
            state_->toGame.push_back(payload);
        }
        state_->changed.notify_all();
        return true;
    }
    // An empty string stands for no message waiting.
    std::string read() override {
        std::string payload;
        {
            std::lock_guard lock(state_->mutex);
            ++state_->reads;
            if (!state_->fromGame.empty()) {
                payload = state_->fromGame.front();
                state_->fromGame.pop_front();
            }
        }
        state_->changed.notify_all();
        return payload;
    }
    void close() override {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }

private:
    std::shared_ptr<State> state_;
};

class GameBridgeWorkerTest : public ::testing::Test {
protected:
    // The worker changes the handler outside the state's lock, so the wait
    // looks again every few milliseconds as well as on each change.
    template <typename Condition>
    bool waitUntil(Condition condition) {
        // The condition runs with the state's mutex held, so it may read the fields directly but
        // must not lock that mutex again. It is checked before the deadline, so a condition that
        // has come true wins even when time is up.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::unique_lock lock(state->mutex);
        while (!condition(*state)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            state->changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    // Messages and the connected flag change under one lock, so the worker can't see the
    // connection without its messages.
    void connect(std::deque<std::string> fromGame = {}) {
        {
            std::lock_guard lock(state->mutex);
            state->fromGame = std::move(fromGame);
            state->connected = true;
        }
        state->changed.notify_all();
    }

    // Declared before the worker, whose initializer passes it to the server.
    std::shared_ptr<ScriptedServer::State> state = std::make_shared<ScriptedServer::State>();
    GameBridgeWorker worker{std::make_unique<ScriptedServer>(state)};
};

TEST_F(GameBridgeWorkerTest, SendsTheTwoStartCommandsOnceTheGameConnects) {
    CapturedLines log;
    worker.startBridge("B00B", 4242, vantor::filesystem::path("/tmp"));
    ASSERT_TRUE(waitUntil([](auto& s) { return s.created; }));
    EXPECT_EQ(state->text, "B00B");
    EXPECT_EQ(state->number, 4242);
    {
        std::lock_guard lock(state->mutex);
        // Set before connecting, so that the refusal hits the first start command.
        state->failWrites = 1;
    }
    connect({telemetry("a"), telemetry("b"), telemetry("c")});
    ASSERT_TRUE(waitUntil([](auto& s) { return s.toGame.size() == 2; }));
    // A failed write is tried again, so nothing is lost or reordered.
    EXPECT_EQ(state->toGame[0], std::string("\x00\x00\x00\x00\x01", 5));
    // The length is given because the text contains zero bytes, and without it the string would
    // end at the first one.
    EXPECT_EQ(state->toGame[1], std::string("\x03\x00\x00\x00\x00\x00\x00\x00\x00", 9));
    ASSERT_TRUE(
        waitUntil([&](auto&) { return worker.commandHandler().telemetryEventsReceived() == 3; }));
    EXPECT_FALSE(worker.commandHandler().isClientExiting());
    worker.stopBridge();
    EXPECT_TRUE(state->closed);
}

TEST_F(GameBridgeWorkerTest, AfterTheExitNoticeNothingIsReadOrWritten) {
    CapturedLines log;
    worker.startBridge("B00B", 1, vantor::filesystem::path("/tmp"));
    {
        std::lock_guard lock(state->mutex);
        // Far more refusals than the test can use up, so the start commands are still unsent when
        // the exit notice arrives.
        state->failWrites = 1000000;
    }
    connect({encode(CommandClientExiting()), telemetry("late")});
    ASSERT_TRUE(waitUntil([&](auto&) { return worker.commandHandler().isClientExiting(); }));
    int reads = 0;
    {
        std::lock_guard lock(state->mutex);
        // Notes the read count after the exit notice, then lets writes succeed again. If toGame
        // still stays empty, the worker has stopped sending, as the server no longer refuses
        // anything.
        reads = state->reads;
        state->failWrites = 0;
    }
    // Passes go on, but read nothing more and send nothing still queued.
    worker.stopBridge();
    EXPECT_EQ(state->reads, reads);
    // The message queued behind the exit notice must still be waiting, which matches the unchanged
    // read count and the telemetry count of zero.
    EXPECT_EQ(state->fromGame.size(), 1u);
    EXPECT_TRUE(state->toGame.empty());
    EXPECT_EQ(worker.commandHandler().telemetryEventsReceived(), 0u);
    EXPECT_EQ(linesWith(log, "Client has sent shutdown message"), 1u);
}

TEST_F(GameBridgeWorkerTest, StoppingAWorkerThatNeverStartedStillClosesThePipes) {
    // No startBridge() comes first, so the stop must close the pipes without ever having created
    // them.
    worker.stopBridge();
    EXPECT_TRUE(state->closed);
    EXPECT_FALSE(state->created);
}

TEST(GameCommandHandler, OnlyTheExitNoticeChangesTheHandler) {
    GameBridge::GameCommandHandler handler;
    CapturedLines log;
    handler.onVerifyClientConnection(CommandVerifyClientConnection(true));
    handler.onConfigureTelemetry(CommandConfigureTelemetry());
    handler.onSendTelemetry(CommandSendTelemetry());
    EXPECT_FALSE(handler.isClientExiting());
    // Of the three commands so far, only the telemetry one leaves a trace, in this counter; none
    // of them may set the exit flag.
    EXPECT_EQ(handler.telemetryEventsReceived(), 1u);
    // Telemetry is logged at Debug level only, which the log leaves out.
    EXPECT_TRUE(log.lines().empty());
    handler.onClientExiting(CommandClientExiting());
    EXPECT_TRUE(handler.isClientExiting());
    EXPECT_EQ(linesWith(log, "Client has sent shutdown message"), 1u);
}

}  // namespace
