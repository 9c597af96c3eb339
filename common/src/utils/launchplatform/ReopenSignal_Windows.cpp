/*
 * Reaches the running core through its named event. The handle is kept as an integer between the
 * calls, and signalling needs a channel that was opened first.
 */
#include "common/src/utils/launchplatform/ReopenSignal.h"

#include <windows.h>

#include <cstdint>

#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap::detail {

bool openReopenChannel(const std::string& name, ReopenChannel& channel) {
    const std::u16string wide = platform::utf8ToUtf16(name);
    HANDLE event =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, reinterpret_cast<const wchar_t*>(wide.c_str()));
    if (event == nullptr) {
        return false;
    }
    channel.handle = static_cast<long long>(reinterpret_cast<intptr_t>(event));
    return true;
}

bool signalReopenChannel(ReopenChannel& channel, std::uint32_t& errorCode) {
    if (!SetEvent(reinterpret_cast<HANDLE>(static_cast<intptr_t>(channel.handle)))) {
        // Read at once, before closing the channel can replace the error code.
        errorCode = GetLastError();
        return false;
    }
    errorCode = 0;
    return true;
}

void closeReopenChannel(ReopenChannel& channel) {
    if (channel.handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(channel.handle)));
        channel.handle = -1;
    }
}

}  // namespace bootstrap::detail
