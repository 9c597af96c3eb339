#pragma once
// The result of every call of the XAL wrapper; plain values.

#include <cstdint>

namespace io {

enum class XalStatus : std::int32_t {
    Ok = 0,
    Failed = 1,
    NotInitialized = 2,
    AlreadyInitialized = 3,
    UserSetNotEmpty = 4,
    UserSetFull = 5,
    UserSignedOut = 6,
    DuplicatedUser = 7,
    Network = 8,
    ClientError = 9,
    UiRequired = 10,
    HandlerAlreadyRegistered = 11,
    UnexpectedAccount = 12,
    DeviceUser = 13,
    DeferralNotAvailable = 14,
    MissingPlatformEventHandler = 15,
    UserNotFound = 16,
    NoTokenRequired = 17,
    NoDefaultUser = 18,
    FailedToResolve = 19,
    NoAccountProvider = 20,
};

}  // namespace io
