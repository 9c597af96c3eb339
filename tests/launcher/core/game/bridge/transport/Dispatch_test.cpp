/*
 * Follows a decoded command from its dispatcher into a CommandHandler. readCommand or
 * createDispatcher yields a dispatcher that holds one command, and dispatch calls the handler
 * operation that fits the command's type. A recording handler notes which operation ran and what
 * it was given. The tests also pin ownership: the handler sees a copy of the command, while the
 * decoded record behind it is shared.
 */
#include "launcher/core/game/bridge/transport/CommandDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/launcher/core/game/bridge/transport/Bytes.h"

using namespace VantorServicesTransport;

namespace {

// Keeps the address of the command it saw for comparison. That command is a copy made for the
// call, so lastSeen must not be dereferenced after dispatch returns. lastEvent, in contrast,
// shares ownership and stays valid.
class RecordingHandler final : public CommandHandler {
public:
    std::vector<std::string> calls;
    const ICommand* lastSeen = nullptr;
    std::shared_ptr<const SendTelemetryCmdEvent> lastEvent;

    void onVerifyClientConnection(const CommandVerifyClientConnection& command) override {
        calls.push_back(command.verified ? "verify true" : "verify false");
        lastSeen = &command;
    }
    void onSendTelemetry(const CommandSendTelemetry& command) override {
        // A null event is recorded as "-", an event with an empty name as nothing after the space.
        // The row with a bare id 2 expects "telemetry ", so it also checks that decoding created
        // an event.
        calls.push_back("telemetry " + (command.event ? command.event->eventName : "-"));
        lastSeen = &command;
        lastEvent = command.event;
    }
    void onConfigureTelemetry(const CommandConfigureTelemetry& command) override {
        calls.push_back("configure");
        lastSeen = &command;
    }
    void onClientExiting(const CommandClientExiting& command) override {
        calls.push_back("exiting");
        lastSeen = &command;
    }
};

TEST(Dispatch, EachCommandReachesItsOperation) {
    const struct {
        const char* payload;
        const char* call;
    } table[] = {
        {"00 00 00 00 01", "verify true"},           {"01 00 00 00", "exiting"},
        {"02 00 00 00 01 61", "telemetry a"},        {"02 00 00 00", "telemetry "},
        {"03 00 00 00 00 00 00 00 00", "configure"},
    };
    for (const auto& row : table) {
        RecordingHandler handler;
        BinaryStream stream(bytes(row.payload));
        auto dispatcher = readCommand(stream);
        ASSERT_NE(dispatcher, nullptr) << row.payload;
        dispatcher->dispatch(handler);
        // Comparing the whole vector also catches a second call, not just a wrong one.
        EXPECT_EQ(handler.calls, std::vector<std::string>{row.call});
        EXPECT_NE(handler.lastSeen, dispatcher->getCommand().get())
            << "the handler gets a copy, not the held command";
    }
}

TEST(Dispatch, CopySharesTheDecodedRecord) {
    RecordingHandler handler;
    BinaryStream stream(bytes("02 00 00 00 01 61"));
    auto dispatcher = readCommand(stream);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->dispatch(handler);
    auto held = std::dynamic_pointer_cast<CommandSendTelemetry>(dispatcher->getCommand());
    ASSERT_TRUE(held);
    EXPECT_EQ(handler.lastEvent, held->event);
    // Dropping the dispatcher leaves held and lastEvent as owners, so the name can still be read
    // below.
    dispatcher.reset();
    ASSERT_TRUE(handler.lastEvent) << "the record lives as long as a copy points to it";
    EXPECT_EQ(handler.lastEvent->eventName, "a");
}

// The base handler can be used as it is, and a subclass overrides just the operations it needs.
// The commands here come from createDispatcher and never read a payload, so dispatch also has to
// cope with a null event and a null list.
TEST(Dispatch, DefaultHandlerIgnoresEverything) {
    CommandHandler handler;
    for (std::uint32_t id = 0; id < 4; ++id) {
        auto dispatcher = createDispatcher(id);
        ASSERT_NE(dispatcher, nullptr);
        EXPECT_EQ(dispatcher->getCommand()->getId(), id);
        dispatcher->dispatch(handler);
    }
}

TEST(Dispatch, EmptyHolderDispatchesNothing) {
    RecordingHandler handler;
    // With no command to copy, dispatch has to return before it touches the handler.
    CommandDispatcherInstance<CommandClientExiting> empty(nullptr);
    empty.dispatch(handler);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(empty.getCommand(), nullptr);
}

TEST(Dispatch, CreatedCommandsStartEmpty) {
    // The dispatcher is a temporary that dies at the end of this statement; the shared pointer
    // keeps its command alive.
    auto verify =
        std::dynamic_pointer_cast<CommandVerifyClientConnection>(createDispatcher(0)->getCommand());
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->verified);
    auto telemetry =
        std::dynamic_pointer_cast<CommandSendTelemetry>(createDispatcher(2)->getCommand());
    ASSERT_TRUE(telemetry);
    // The event is null until a read creates it, unlike after decoding a bare id, which gives an
    // empty event.
    EXPECT_FALSE(telemetry->event);
    auto configure =
        std::dynamic_pointer_cast<CommandConfigureTelemetry>(createDispatcher(3)->getCommand());
    ASSERT_TRUE(configure);
    EXPECT_FALSE(configure->whiteList);
}

}  // namespace
