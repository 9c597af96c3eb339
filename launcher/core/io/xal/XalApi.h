#pragma once
// The launcher's only way to XAL: owns the XAL context, turns each
// asynchronous XAL call into one call with a completion callback, offers the
// synchronous user queries, and reports every result as an XalStatus.
//
// Threads: any thread. Callbacks of started calls run on the
// "Xal-queue-worker" thread; a callback of a call that could not start runs
// on the caller's thread before the call returns. Never wait for a callback on
// the worker. Each call in flight keeps the context alive, so it survives the
// release of the wrapper. User handles belong to the caller until
// `signOutUserAsync` succeeds.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/core/io/xal/XalContext.h"
#include "launcher/core/io/xal/XalStatus.h"

namespace io {

class XalApi {
public:
    using UserCallback = std::function<void(XalStatus, XalUserHandle)>;
    using StatusCallback = std::function<void(XalStatus)>;
    using TokenCallback = std::function<void(XalStatus, std::string)>;
    using PictureCallback = std::function<void(XalStatus, std::vector<std::uint8_t>)>;

    XalApi(vantor::filesystem::base_filesystem& filesystem, vantor::filesystem::path contextFolder,
           XalWebViewFactory webViewFactory, std::function<void()> clearCookies,
           XalSettings settings = {});

    static XalStatus toXalStatus(HRESULT result);

    void tryAddDefaultUserSilentlyAsync(UserCallback callback);
    void addUserWithUiAsync(UserCallback callback);
    void signOutUserAsync(XalUserHandle user, StatusCallback callback);
    void getTokenAndSignatureAsync(XalUserHandle user, const std::string& url, bool forceRefresh,
                                   TokenCallback callback);
    void getGamerPictureAsync(XalUserHandle user, XalGamerPictureSize size,
                              PictureCallback callback);

    XalStatus getGamertag(XalUserHandle user, XalGamertagComponent component, std::string& out);
    // The 64-bit Xbox user id in decimal; meaningful only with Ok.
    XalStatus getUserId(XalUserHandle user, std::string& out);
    // A null user is not signed in (Ok, false), without asking XAL.
    XalStatus getUserState(XalUserHandle user, bool& signedIn);

    const std::shared_ptr<XalContext>& context() const { return xalContext; }

private:
    std::shared_ptr<XalContext> xalContext;
};

}  // namespace io
