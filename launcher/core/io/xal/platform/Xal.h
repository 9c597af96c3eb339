#pragma once
// The sign-in library's calls: start and end, the platform hooks the
// application answers (storage, sign-in pages, HTTP through HttpClient.h) and
// the user calls. The library signs the user in against the identity service
// whose base address XalInitialize receives; IdentityProtocol.h describes what
// it says to that service.
//
// Asynchronous calls return at once; a failure HRESULT means the call did not
// start and its completion routine will not run. Otherwise the routine runs
// through the block's queue and fetches the result with the matching *Result
// call. The library's own work and the platform hooks run on the thread that
// dispatches the Work port of the queue passed to XalInitialize.
//
// The library is process-wide: one XalInitialize, ended by XalCleanupAsync.
// After XalCleanupAsync has returned, no platform hook is called again.
//
// Threads: any thread may call every function; user handles may be used from
// any thread until they are closed.

#include <cstddef>
#include <cstdint>

#include "launcher/core/io/xal/platform/HttpClient.h"
#include "launcher/core/io/xal/platform/XTaskQueue.h"

inline constexpr HRESULT E_XAL_NOTINITIALIZED = static_cast<HRESULT>(0x89235100);
inline constexpr HRESULT E_XAL_ALREADYINITIALIZED = static_cast<HRESULT>(0x89235101);
inline constexpr HRESULT E_XAL_USERSETNOTEMPTY = static_cast<HRESULT>(0x89235102);
inline constexpr HRESULT E_XAL_USERSETFULL = static_cast<HRESULT>(0x89235103);
inline constexpr HRESULT E_XAL_USERSIGNEDOUT = static_cast<HRESULT>(0x89235104);
inline constexpr HRESULT E_XAL_DUPLICATEDUSER = static_cast<HRESULT>(0x89235105);
inline constexpr HRESULT E_XAL_NETWORK = static_cast<HRESULT>(0x89235106);
inline constexpr HRESULT E_XAL_CLIENTERROR = static_cast<HRESULT>(0x89235107);
inline constexpr HRESULT E_XAL_UIREQUIRED = static_cast<HRESULT>(0x89235108);
inline constexpr HRESULT E_XAL_HANDLERALREADYREGISTERED = static_cast<HRESULT>(0x89235109);
inline constexpr HRESULT E_XAL_UNEXPECTEDACCOUNT = static_cast<HRESULT>(0x8923510A);
inline constexpr HRESULT E_XAL_RESERVED = static_cast<HRESULT>(0x8923510B);
inline constexpr HRESULT E_XAL_DEVICEUSER = static_cast<HRESULT>(0x8923510C);
inline constexpr HRESULT E_XAL_DEFERRALNOTAVAILABLE = static_cast<HRESULT>(0x8923510D);
inline constexpr HRESULT E_XAL_MISSINGPLATFORMEVENTHANDLER = static_cast<HRESULT>(0x8923510E);
inline constexpr HRESULT E_XAL_USERNOTFOUND = static_cast<HRESULT>(0x8923510F);
inline constexpr HRESULT E_XAL_NOTOKENREQUIRED = static_cast<HRESULT>(0x89235110);
inline constexpr HRESULT E_XAL_NODEFAULTUSER = static_cast<HRESULT>(0x89235111);
inline constexpr HRESULT E_XAL_FAILEDTORESOLVE = static_cast<HRESULT>(0x89235112);
inline constexpr HRESULT E_XAL_NOACCOUNTPROVIDER = static_cast<HRESULT>(0x89235113);

// ---- Start and end ----

struct XalConsent {
    const char* name;
};

struct XalInitArgs {
    // 16 hexadecimal digits.
    const char* clientId;
    std::uint32_t titleId;
    const char* sandbox;
    bool disableDiagnosticTelemetry;
    const char* correlationVector;
    std::uint32_t flags;
    std::uint32_t consentCount;
    const XalConsent* consents;
    // Where the sign-in page sends the browser at its end; empty: the
    // identity service's own end address.
    const char* redirectUri;
    // Base address of the identity service ("https://host[:port][/prefix]").
    const char* identityServiceAddress;
};

// E_INVALIDARG without a client id or identity service address.
HRESULT XalInitialize(const XalInitArgs* args, XTaskQueueHandle queue);
// Aborts the calls in flight (they complete with E_ABORT), forgets the signed-in
// user and the hooks, and completes; then XalInitialize may run again.
HRESULT XalCleanupAsync(XAsyncBlock* asyncBlock);

// ---- Platform hooks ----

struct XalPlatformOperationToken;
using XalPlatformOperation = XalPlatformOperationToken*;

enum class XalPlatformOperationResult : std::uint32_t { Success = 0, Failure = 1, Canceled = 2 };

// The user identifier is the application's local id for the user (0 here).
using XalPlatformStorageWriteEventHandler = void(void* context, std::uint32_t userIdentifier,
                                                 XalPlatformOperation operation, const char* key,
                                                 std::size_t dataSize, const void* data);
using XalPlatformStorageReadEventHandler = void(void* context, std::uint32_t userIdentifier,
                                                XalPlatformOperation operation, const char* key);
using XalPlatformStorageClearEventHandler = void(void* context, std::uint32_t userIdentifier,
                                                 XalPlatformOperation operation, const char* key);

struct XalPlatformStorageEventHandlers {
    XalPlatformStorageWriteEventHandler* write;
    XalPlatformStorageReadEventHandler* read;
    XalPlatformStorageClearEventHandler* clear;
    void* context;
};

// Each registration replaces the previous one; refused with
// E_XAL_ALREADYINITIALIZED while the library is initialised. The queue is the
// one whose Work port runs the hooks (null: the library's queue).
HRESULT XalPlatformStorageSetEventHandlers(XTaskQueueHandle queue,
                                           const XalPlatformStorageEventHandlers* handlers);
// Each operation is completed once; completing an unknown or already completed
// operation is refused with E_INVALIDARG.
HRESULT XalPlatformStorageWriteComplete(XalPlatformOperation operation,
                                        XalPlatformOperationResult result);
HRESULT XalPlatformStorageReadComplete(XalPlatformOperation operation,
                                       XalPlatformOperationResult result, std::size_t dataSize,
                                       const void* data);
HRESULT XalPlatformStorageClearComplete(XalPlatformOperation operation,
                                        XalPlatformOperationResult result);

enum class XalShowUrlType : std::uint32_t {
    // A sign-in page: open a window on the start address until it reaches the
    // final address.
    Normal = 0,
    // A page without sign-in (not used by this library).
    NonAuthFlow = 1,
    // No window: delete the browser's cookies and complete.
    CookieRemoval = 2,
};

using XalPlatformWebShowUrlEventHandler = void(void* context, std::uint32_t userIdentifier,
                                               XalPlatformOperation operation, const char* startUrl,
                                               const char* finalUrl, XalShowUrlType showUrlType);

HRESULT XalPlatformWebSetEventHandler(XTaskQueueHandle queue, void* context,
                                      XalPlatformWebShowUrlEventHandler* handler);
// On success the url is the address the window reached (the final address
// with its query), or null to keep the final address.
HRESULT XalPlatformWebShowUrlComplete(XalPlatformOperation operation,
                                      XalPlatformOperationResult result, const char* url);

// ---- Users ----

struct XalUserObject;
using XalUserHandle = XalUserObject*;

enum class XalUserState : std::uint32_t { SignedIn = 0, SigningOut = 1, SignedOut = 2 };
enum class XalGamertagComponent : std::uint32_t {
    Classic = 0,
    Modern = 1,
    ModernSuffix = 2,
    UniqueModern = 3
};
enum class XalGamerPictureSize : std::uint32_t { Small = 0, Medium = 1, Large = 2, ExtraLarge = 3 };

// No user signed in and none can be restored without a page: E_XAL_NODEFAULTUSER;
// a stored sign-in the service no longer accepts: E_XAL_UIREQUIRED.
HRESULT XalTryAddDefaultUserSilentlyAsync(std::uint32_t userIdentifier, XAsyncBlock* asyncBlock);
HRESULT XalTryAddDefaultUserSilentlyResult(XAsyncBlock* asyncBlock, XalUserHandle* user);
// The sign-in page closed before its end: E_ABORT.
HRESULT XalAddUserWithUiAsync(std::uint32_t userIdentifier, XAsyncBlock* asyncBlock);
HRESULT XalAddUserWithUiResult(XAsyncBlock* asyncBlock, XalUserHandle* user);
HRESULT XalSignOutUserAsync(XalUserHandle user, XAsyncBlock* asyncBlock);
HRESULT XalSignOutUserResult(XAsyncBlock* asyncBlock);
// Another handle of the same user, closed on its own.
HRESULT XalUserDuplicateHandle(XalUserHandle user, XalUserHandle* duplicate);
void XalUserCloseHandle(XalUserHandle user);

struct XalHttpHeader {
    const char* name;
    const char* value;
};

struct XalUserGetTokenAndSignatureArgs {
    const char* method;
    const char* url;
    std::uint32_t headerCount;
    const XalHttpHeader* headers;
    std::size_t bodySize;
    const std::uint8_t* body;
    bool forceRefresh;
    bool allUsers;
};

// Sizes count the terminating zero bytes.
struct XalUserGetTokenAndSignatureData {
    std::size_t tokenSize;
    std::size_t signatureSize;
    const char* token;
    const char* signature;
};

HRESULT XalUserGetTokenAndSignatureSilentlyAsync(XalUserHandle user,
                                                 const XalUserGetTokenAndSignatureArgs* args,
                                                 XAsyncBlock* asyncBlock);
HRESULT XalUserGetTokenAndSignatureSilentlyResultSize(XAsyncBlock* asyncBlock,
                                                      std::size_t* bufferSize);
// The result's texts point into the buffer.
HRESULT XalUserGetTokenAndSignatureSilentlyResult(XAsyncBlock* asyncBlock, std::size_t bufferSize,
                                                  void* buffer,
                                                  XalUserGetTokenAndSignatureData** result,
                                                  std::size_t* bufferUsed);

HRESULT XalUserGetGamerPictureAsync(XalUserHandle user, XalGamerPictureSize pictureSize,
                                    XAsyncBlock* asyncBlock);
HRESULT XalUserGetGamerPictureResultSize(XAsyncBlock* asyncBlock, std::size_t* bufferSize);
HRESULT XalUserGetGamerPictureResult(XAsyncBlock* asyncBlock, std::size_t bufferSize, void* buffer);

// The size counts the terminating zero byte.
HRESULT XalUserGetGamertagSize(XalUserHandle user, XalGamertagComponent component,
                               std::size_t* gamertagSize);
HRESULT XalUserGetGamertag(XalUserHandle user, XalGamertagComponent component,
                           std::size_t gamertagSize, char* gamertag, std::size_t* gamertagUsed);
HRESULT XalUserGetId(XalUserHandle user, std::uint64_t* id);
HRESULT XalUserGetState(XalUserHandle user, XalUserState* state);
