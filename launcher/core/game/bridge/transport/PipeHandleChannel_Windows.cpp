/*
 * Implements the byte channel with the Windows pipe calls and offers the frame functions directly
 * on a handle. Each method makes a single system call, passes its byte counts on even when it
 * failed, and folds the error code into PipeError.
 */
#include "launcher/core/game/bridge/transport/PipeHandleChannel_Windows.h"

namespace VantorServicesTransport {

namespace {

// Call it straight after the failed call, since another system call may replace the thread's last
// error.
PipeError lastError() {
    switch (GetLastError()) {
        case ERROR_BROKEN_PIPE:
            return PipeError::BrokenPipe;
        case ERROR_NO_DATA:
            return PipeError::Closing;
        case ERROR_INSUFFICIENT_BUFFER:
            return PipeError::InsufficientBuffer;
        case ERROR_NOT_ENOUGH_QUOTA:
            return PipeError::QuotaExceeded;
        default:
            return PipeError::Other;
    }
}

}  // namespace

PipeError PipeHandleChannel::peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                                  std::uint32_t& available) {
    // The API wants DWORD pointers, and DWORD is a different type from std::uint32_t, hence the
    // locals.
    DWORD gotPeeked = 0;
    DWORD gotAvailable = 0;
    const BOOL ok = PeekNamedPipe(pipe_, destination, count, &gotPeeked, &gotAvailable, nullptr);
    peeked = gotPeeked;
    available = gotAvailable;
    return ok ? PipeError::None : lastError();
}

PipeError PipeHandleChannel::read(char* destination, std::uint32_t count,
                                  std::uint32_t& bytesRead) {
    DWORD got = 0;
    const BOOL ok = ReadFile(pipe_, destination, count, &got, nullptr);
    bytesRead = got;
    return ok ? PipeError::None : lastError();
}

PipeError PipeHandleChannel::write(const char* source, std::uint32_t count,
                                   std::uint32_t& written) {
    DWORD put = 0;
    const BOOL ok = WriteFile(pipe_, source, count, &put, nullptr);
    written = put;
    return ok ? PipeError::None : lastError();
}

// The channel lives only for this call and doesn't close the handle when it goes. Passing it on
// selects the IPipeChannel overload, where the framing is done.
WriteStatus writeMessage(HANDLE pipe, const std::string& payload) {
    PipeHandleChannel channel(pipe);
    return writeMessage(channel, payload);
}

std::string readMessage(HANDLE pipe, ReadStatus& status) {
    PipeHandleChannel channel(pipe);
    return readMessage(channel, status);
}

}  // namespace VantorServicesTransport
