// Xbox sign-in: silently at start, on request with XAL's sign-in window, and
// out again; the pages get the gamertag and the gamer picture.

#include "common/src/utils/encoding/Base64.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/MethodBinding.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace controller {

namespace {

constexpr const char* kGamerPicturePrefix = "data:image/png;base64,";

// On a task: waits for XAL, which may show its window all the while.
MethodResult<XalUserResult> signIn(UserIdentity& identity, bool silentOnly) {
    if (identity.isSignedIn()) {
        LOG_WARNING(xboxlive) << "Already signed in";
        identity.sendEvent("user_active", {});
    } else if (!identity.signInAsync(silentOnly).get()) {
        if (silentOnly) {
            LOG_INFO(xboxlive) << "Silent Xal signin failed";
            return MethodResult<XalUserResult>::success(XalUserResult{});
        }
        LOG_INFO(xboxlive) << "Failed to sign in using XAL";
        return MethodResult<XalUserResult>::failure(error_texts::kXalSignInFailed);
    } else {
        identity.sendEvent("user_active", {});
        LOG_INFO(xboxlive) << "Signed in using XAL";
    }
    const std::vector<std::uint8_t> picture =
        identity.getGamerPicAsync(XalGamerPictureSize::Small).get();
    XalUser user;
    user.gamertag = identity.getGamerTag(XalGamertagComponent::Modern);
    user.gamerPic =
        kGamerPicturePrefix + encoding::encodeBase64(std::string_view(
                                  reinterpret_cast<const char*>(picture.data()), picture.size()));
    XalUserResult result;
    result.value = std::move(user);
    return MethodResult<XalUserResult>::success(std::move(result));
}

}  // namespace

std::future<MethodResult<XalUserResult>> LauncherController::getInitialXalUserData() {
    if (!initialSignIn_) {
        return readyResult(MethodResult<XalUserResult>::failure(
            "Initial user data already fetched (or not yet initialized)"));
    }
    auto pending = std::move(*initialSignIn_);
    initialSignIn_.reset();
    return pending;
}

std::future<MethodResult<XalUserResult>> LauncherController::xalSignIn() {
    return xalSignInAsync(false);
}

std::future<MethodResult<void>> LauncherController::xalSignOut() {
    if (!userIdentity_) {
        return readyResult(MethodResult<void>::failure("Not signed in"));
    }
    // Whether anybody is signed in is asked on the task too: a running
    // sign-in holds the identity, and its window needs the calling thread.
    return tasks_.run([identity = userIdentity_] {
        if (!identity->isSignedIn()) {
            return MethodResult<void>::failure("Not signed in");
        }
        if (!identity->signOutAsync().get()) {
            return MethodResult<void>::failure("Failed to sign out");
        }
        return MethodResult<void>::success();
    });
}

std::future<MethodResult<XalUserResult>> LauncherController::xalSignInAsync(bool silentOnly) {
    if (!active_) {
        return readyResult(MethodResult<XalUserResult>::failure(error_texts::kXalSignInFailed));
    }
    if (!userIdentity_) {
        // A shell that installed no window maker or cookie clearer gets no
        // window, and no cookies are cleared.
        io::XalWebViewFactory windows = xalWebViewFactoryHook_;
        if (!windows) {
            windows = [](const std::string&) { return std::shared_ptr<client::XalWebView>(); };
        }
        std::function<void()> clearCookies = deleteAllCookiesHook_;
        if (!clearCookies) {
            clearCookies = [] {};
        }
        userIdentity_ =
            UserIdentity::create(*filesystem_, workDirectory_, netQueue_, std::move(windows),
                                 std::move(clearCookies), identitySettings_);
    }
    return tasks_.run(
        [identity = userIdentity_, silentOnly] { return signIn(*identity, silentOnly); });
}

}  // namespace controller
