/*
 * Sends one frame through an anonymous Windows pipe, using the overloads that take a raw HANDLE,
 * and checks the status before, during and after the writer's life.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "launcher/core/game/bridge/transport/PipeHandleChannel_Windows.h"
#include "tests/launcher/core/game/bridge/transport/Bytes.h"

using namespace VantorServicesTransport;

namespace {

TEST(FramingOnHandles, FramesTravelThroughAPipeHandle) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));

    ReadStatus status = ReadStatus::Ok;
    // The pipe is open but empty, so the call must return at once instead of waiting for data.
    EXPECT_EQ(readMessage(readEnd, status), "");
    EXPECT_EQ(status, ReadStatus::Incomplete);

    EXPECT_EQ(writeMessage(writeEnd, bytes("01 00 00 00")), WriteStatus::Ok);
    EXPECT_EQ(hex(readMessage(readEnd, status)), "01 00 00 00");
    EXPECT_EQ(status, ReadStatus::Ok);

    // The write end must be closed first; while it is open, an empty pipe reads as Incomplete.
    CloseHandle(writeEnd);
    EXPECT_EQ(readMessage(readEnd, status), "");
    EXPECT_EQ(status, ReadStatus::BrokenPipe);
    CloseHandle(readEnd);
}

}  // namespace
