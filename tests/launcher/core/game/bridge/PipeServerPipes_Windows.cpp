/*
 * Exercises the Windows pipe server with the test process itself playing the game. The usual path
 * is createPipes, openAsGame for each pipe, frames over the raw handles, then close. Connections
 * and frames arrive in their own time, so the tests poll with eventually instead of checking once.
 * CapturedLines counts log lines, because an event such as a lost game has to be reported once,
 * however many calls follow it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "launcher/core/game/bridge/PipeServer_Windows.h"
#include "launcher/core/game/bridge/transport/PipeHandleChannel_Windows.h"
#include "tests/launcher/core/game/bridge/BridgeLog.h"

namespace {

using GameBridge::PipeServerWindows;

// Widens the name char by char, which is right only for plain ASCII names.
std::wstring pipePath(const char* prefix, std::int64_t number) {
    auto name = GameBridge::pipeName(prefix, "T3ST", number);
    return L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end());
}

// Opens the pipe as the game would, trying until the server has made it.
HANDLE openAsGame(const char* prefix, std::int64_t number, DWORD access) {
    // CreateFileW fails at once when no pipe of that name is free, so the open is retried every 5
    // ms for up to 60 s. After that the caller gets INVALID_HANDLE_VALUE and has to check for it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        HANDLE pipe = CreateFileW(pipePath(prefix, number).c_str(), access, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE || std::chrono::steady_clock::now() > deadline) {
            return pipe;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Polls until the condition holds or 60 s have passed. The condition runs at least once and may
// run many times, so one that reads from a pipe must keep what it got.
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The pipes are made for this very process, so its own opens count as the game's.
const std::int64_t self = static_cast<std::int64_t>(GetCurrentProcessId());

TEST(PipeServerPipes, TheGameConnectsAndFramesTravelBothWays) {
    PipeServerWindows server;
    ASSERT_TRUE(server.createPipes("T3ST", self, vantor::filesystem::path()));
    EXPECT_FALSE(server.isConnected());
    EXPECT_FALSE(server.write("early"));
    EXPECT_EQ(server.read(), "");

    // The prefixes are named from the game's side: it writes to "out_" and reads from "in_".
    HANDLE out = openAsGame("out_", self, GENERIC_WRITE);
    HANDLE in = openAsGame("in_", self, GENERIC_READ);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(eventually([&] { return server.isConnected(); }));

    // The length 5 is spelled out because the literal begins with zero bytes; without it the
    // string would end up empty.
    ASSERT_TRUE(server.write(std::string("\x00\x00\x00\x00\x01", 5)));
    VantorServicesTransport::ReadStatus status;
    std::string received;
    ASSERT_TRUE(eventually([&] {
        received = VantorServicesTransport::readMessage(in, status);
        return status == VantorServicesTransport::ReadStatus::Ok;
    }));
    EXPECT_EQ(received, std::string("\x00\x00\x00\x00\x01", 5));

    ASSERT_EQ(VantorServicesTransport::writeMessage(out, std::string("\x01\x00\x00\x00", 4)),
              VantorServicesTransport::WriteStatus::Ok);
    std::string got;
    ASSERT_TRUE(eventually([&] {
        got = server.read();
        return !got.empty();
    }));
    EXPECT_EQ(got, std::string("\x01\x00\x00\x00", 4));

    // The game goes: one log line, then the server counts as disconnected.
    CapturedLines log;
    CloseHandle(out);
    CloseHandle(in);
    // The condition reads before it asks, so that the server gets to meet the broken pipe.
    ASSERT_TRUE(eventually([&] {
        server.read();
        return !server.isConnected();
    }));
    // Further calls on the dead connection must fail quietly; a line logged per call would push
    // the count below past 1.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(server.read(), "");
        EXPECT_FALSE(server.write("after"));
    }
    EXPECT_EQ(linesWith(log, "PipeServer pipe is broken prematurely"), 1u);
    server.close();
}

TEST(PipeServerPipes, ARefusedFrameDisconnectsTheGameOnceAndItConnectsAgain) {
    PipeServerWindows server;
    ASSERT_TRUE(server.createPipes("T3ST", self, vantor::filesystem::path()));
    CapturedLines log;
    HANDLE out = openAsGame("out_", self, GENERIC_WRITE);
    HANDLE in = openAsGame("in_", self, GENERIC_READ);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(eventually([&] { return server.isConnected(); }));
    DWORD written = 0;
    // Written raw, because writeMessage would put a proper length in front. These four bytes are a
    // length field of 3 in little-endian order, and no payload follows.
    ASSERT_TRUE(WriteFile(out, "\x03\x00\x00\x00", 4, &written, nullptr));
    ASSERT_TRUE(eventually([&] {
        // Checked on each pass, so no part of the refused frame may come out as a message.
        EXPECT_EQ(server.read(), "");
        return !server.isConnected();
    }));
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(server.read(), "");
    }
    EXPECT_EQ(linesWith(log, "PipeServer refused a frame from the game"), 1u);
    EXPECT_EQ(linesWith(log, "unknown failure on read"), 0u);
    CloseHandle(out);
    CloseHandle(in);

    // There is no second createPipes: the same server has to take a new connection under the same
    // names.
    out = openAsGame("out_", self, GENERIC_WRITE);
    in = openAsGame("in_", self, GENERIC_READ);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(eventually([&] { return server.isConnected(); }));
    ASSERT_EQ(VantorServicesTransport::writeMessage(out, "exit notice"),
              VantorServicesTransport::WriteStatus::Ok);
    std::string got;
    ASSERT_TRUE(eventually([&] {
        got = server.read();
        return !got.empty();
    }));
    EXPECT_EQ(got, "exit notice");
    CloseHandle(out);
    CloseHandle(in);
    server.close();
}

TEST(PipeServerPipes, AStrangerIsDisconnectedWithOneLine) {
    PipeServerWindows server;
    // Meant for another process: this one is a stranger.
    const std::int64_t other = self + 4;
    // The process id is part of the pipe name too, so the stranger opens the right name and can be
    // told apart only by who it is.
    ASSERT_TRUE(server.createPipes("T3ST", other, vantor::filesystem::path()));
    CapturedLines log;
    HANDLE out = openAsGame("out_", other, GENERIC_WRITE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    // The open can succeed before the server has looked at the client, so the log line is what
    // tells that the refusal has happened.
    ASSERT_TRUE(eventually([&] { return linesWith(log, "PipeServer refused a connection") == 1; }));
    EXPECT_FALSE(server.isConnected());
    CloseHandle(out);
    server.close();
    // Counted again after close(), so that a second line written in the meantime would show.
    EXPECT_EQ(linesWith(log, "PipeServer refused a connection"), 1u);
    EXPECT_EQ(linesWith(log, "could not terminate"), 0u);
}

TEST(PipeServerPipes, CloseReleasesAServerWhoseGameNeverCame) {
    // The first round has no client at all, the second has "out_" open and "in_" still missing.
    // close() must return in both; nothing here puts a time limit on it.
    for (bool openOut : {false, true}) {
        CapturedLines log;
        PipeServerWindows server;
        ASSERT_TRUE(server.createPipes("T3ST", self, vantor::filesystem::path()));
        HANDLE out = openOut ? openAsGame("out_", self, GENERIC_WRITE) : INVALID_HANDLE_VALUE;
        server.close();
        EXPECT_FALSE(server.isConnected());
        EXPECT_TRUE(log.lines().empty()) << openOut;
        if (out != INVALID_HANDLE_VALUE) {
            CloseHandle(out);
        }
    }
}

TEST(PipeServerPipes, ASecondServerForTheSameGameCannotCreateItsPipes) {
    CapturedLines log;
    PipeServerWindows first;
    ASSERT_TRUE(first.createPipes("T3ST", self, vantor::filesystem::path()));
    PipeServerWindows second;
    EXPECT_FALSE(second.createPipes("T3ST", self, vantor::filesystem::path()));
    // Two lines, as many as there are pipes to create.
    EXPECT_EQ(linesWith(log, "PipeServer could not create the pipe"), 2u);
    // close() is also called on the server whose createPipes failed, so it has to cope with having
    // no pipes.
    second.close();
    first.close();
}

}  // namespace
