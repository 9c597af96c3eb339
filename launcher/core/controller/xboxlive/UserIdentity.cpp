/*
 * Turns callback-style XAL calls into blocking ones and keeps two linked pieces of state, the user
 * handle and the services token, behind one recursive mutex. Signing in adds a user, gets an Xbox
 * token for that user, trades it for a services token, and stores both only once the whole chain
 * has succeeded. Signing out lets XAL finish first and then clears the fields on a separate
 * thread. Events reuse the stored token and run the token half of the chain again when it is
 * missing or expired.
 */
#include "launcher/core/controller/xboxlive/UserIdentity.h"

#include <chrono>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/SystemQueries.h"
#include "common/src/utils/tables/BuildSettings.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller {

using io::XalStatus;
using io::tarvelundservices::AuthenticationToken;
using LauncherSettingsStore = ModelDataStore<model::tarvelund_quellmar::LauncherSettings>;

namespace {

int number(XalStatus status) {
    return static_cast<int>(status);
}

// Expected outcomes of an add-user attempt, not worth a report.
bool expectedAddFailure(XalStatus status) {
    return status == XalStatus::Network || status == XalStatus::UiRequired ||
           status == XalStatus::NoDefaultUser;
}

}  // namespace

std::string defaultServicesRelyingParty() {
    return std::string(tables::servicesApiBaseAddress());
}

// Sign-in and sign-out take a weak reference from weak_from_this, which works only for an object
// owned by a shared_ptr. On an identity built any other way that reference would be empty and the
// sign-in task would return false.
std::shared_ptr<UserIdentity> UserIdentity::create(vantor::filesystem::base_filesystem& filesystem,
                                                   vantor::filesystem::path workDirectory,
                                                   std::shared_ptr<vantor::net::NetQueue> netQueue,
                                                   io::XalWebViewFactory webViewFactory,
                                                   std::function<void()> clearCookies,
                                                   UserIdentitySettings settings) {
    return std::make_shared<UserIdentity>(filesystem, std::move(workDirectory), std::move(netQueue),
                                          std::move(webViewFactory), std::move(clearCookies),
                                          std::move(settings));
}

UserIdentity::UserIdentity(vantor::filesystem::base_filesystem& filesystem,
                           vantor::filesystem::path workDirectory,
                           std::shared_ptr<vantor::net::NetQueue> netQueue,
                           io::XalWebViewFactory webViewFactory, std::function<void()> clearCookies,
                           UserIdentitySettings settings)
    : xalApi(std::make_shared<io::XalApi>(filesystem, std::move(workDirectory),
                                          std::move(webViewFactory), std::move(clearCookies),
                                          settings.xal)),
      servicesApi(std::make_shared<io::tarvelundservices::TarvelundServicesApi>(std::move(netQueue),
                                                                                settings.services)),
      servicesRelyingParty(std::move(settings.servicesRelyingParty)) {}

// The handle is closed in the body, before the members are destroyed, so xalApi still exists at
// that moment.
UserIdentity::~UserIdentity() {
    if (xalUser != nullptr) {
        XalUserCloseHandle(xalUser);
    }
}

// The quick answer needs both the handle and the services token; otherwise XAL's user state
// decides. The result can therefore be true with no services token stored, which is why sendEvent
// checks the token separately. The call waits while a sign-in holds the lock.
bool UserIdentity::isSignedIn() {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    if (xalUser != nullptr && servicesToken.has_value()) {
        return true;
    }
    bool signedIn = false;
    xalApi->getUserState(xalUser, signedIn);
    return signedIn;
}

// False also means that nothing was started because a user is already signed in, so callers who
// need to tell this from a failure ask isSignedIn first. The future comes from std::async, so
// destroying it unread blocks until the sign-in has ended.
std::future<bool> UserIdentity::signInAsync(bool silentOnly) {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    if (isSignedIn()) {
        LOG_WARNING(xboxlive) << "The user is already signed in!";
        std::promise<bool> done;
        done.set_value(false);
        return done.get_future();
    }
    std::weak_ptr<UserIdentity> weak = weak_from_this();
    return std::async(std::launch::async, [weak, silentOnly] {
        // The strong reference taken here keeps the identity alive until signInTask returns. If
        // the identity has already gone, the result is false.
        auto self = weak.lock();
        return self != nullptr && self->signInTask(silentOnly);
    });
}

// Until the services login succeeds, the new user lives only in local variables, so a failed
// attempt leaves xalUser and servicesToken as they were.
bool UserIdentity::signInTask(bool silentOnly) {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    bool userAdded = false;
    XalUserHandle user = nullptr;
    std::optional<std::string> xToken;
    const int attempts = silentOnly ? 1 : 2;
    // Attempt 0 is silent and attempt 1 shows the sign-in page. With silentOnly the limit is 1, so
    // the page never appears. Without it, a silent try that ends in NoDefaultUser continues to
    // attempt 1, and a token gained on attempt 0 ends the loop early.
    for (int attempt = 0; attempt < attempts && !xToken; ++attempt) {
        auto [addStatus, added] = addUserAsync(attempt == 0);
        if (addStatus != XalStatus::Ok) {
            // The kind of failure affects only how it is logged; either way the loop moves on to
            // the next attempt, if one is left.
            if (expectedAddFailure(addStatus)) {
                LOG_INFO(xboxlive)
                    << "Login attempt: " << attempt << ". Error: " << number(addStatus);
            } else {
                LOG_BREADCRUMB(Error, xboxlive)
                    << "Login attempt: " << attempt << ". Error: " << number(addStatus);
                LOG_ERROR(xboxlive) << "Unexpected login error " << number(addStatus);
            }
            continue;
        }
        userAdded = true;
        user = added;
        auto [tokenStatus, token] = getXTokenAsync(user, servicesRelyingParty, false);
        if (tokenStatus == XalStatus::Ok) {
            xToken = std::move(token);
        } else if (tokenStatus == XalStatus::UiRequired) {
            // The user was added silently but the token needs interaction. The user is removed and
            // the locals are reset, so the next attempt starts afresh with the page, or the check
            // after the loop returns false if this was the last one.
            removeUserAsync(user);
            user = nullptr;
            userAdded = false;
        } else {
            LOG_BREADCRUMB(Error, xboxlive)
                << "Login attempt: " << attempt << " (getToken). Error: " << number(tokenStatus);
            LOG_ERROR(xboxlive) << "Unexpected getToken error " << number(tokenStatus);
            removeUserAsync(user);
            return false;
        }
    }
    if (!userAdded || !xToken) {
        return false;
    }
    LOG_SENSITIVE(Debug) << "Got XToken: " << *xToken;

    auto login = servicesApi->loginWithXbox(*xToken).get();
    if (!login) {
        // Without a services token the Xbox user is signed out again, so XAL doesn't keep a user
        // the launcher failed to log in.
        removeUserAsync(user);
        return false;
    }
    writeServicesUser(*login);
    // An earlier handle is closed before it is overwritten, but not when it equals the new one,
    // because the field would then hold a closed handle.
    if (xalUser != nullptr && xalUser != user) {
        XalUserCloseHandle(xalUser);
    }
    xalUser = user;
    servicesToken = std::move(login);
    auto remaining = std::chrono::duration_cast<std::chrono::seconds>(
        servicesToken->expiresAt - AuthenticationToken::Clock::now());
    LOG_SENSITIVE(Debug) << "Tarvelund Services access token: " << servicesToken->accessToken
                         << " (expires in " << remaining.count() << " seconds).";
    return true;
}

// The user name is kept only while the stored environment is exactly "STAGING". For any other
// value, or none, a name left from an earlier sign-in is erased.
void UserIdentity::writeServicesUser(const AuthenticationToken& token) {
    LauncherSettingsStore::Accessor settings;
    auto& value = settings.write();
    if (value.tarvelundServicesEnvironment == std::optional<std::string>("STAGING")) {
        value.tarvelundServicesUser = token.username;
    } else {
        value.tarvelundServicesUser.reset();
    }
}

// The callback writes to a promise on this stack frame, so the function must wait for the result
// before returning. Calling it on the thread that runs XAL's callbacks would wait forever.
std::pair<XalStatus, XalUserHandle> UserIdentity::addUserAsync(bool silent) {
    std::promise<std::pair<XalStatus, XalUserHandle>> done;
    auto future = done.get_future();
    auto callback = [&done](XalStatus status, XalUserHandle user) {
        done.set_value({status, user});
    };
    if (silent) {
        xalApi->tryAddDefaultUserSilentlyAsync(callback);
    } else {
        xalApi->addUserWithUiAsync(callback);
    }
    return future.get();
}

std::pair<XalStatus, std::string> UserIdentity::getXTokenAsync(XalUserHandle user,
                                                               const std::string& address,
                                                               bool forceRefresh) {
    std::promise<std::pair<XalStatus, std::string>> done;
    auto future = done.get_future();
    xalApi->getTokenAndSignatureAsync(user, address, forceRefresh,
                                      [&done](XalStatus status, std::string token) {
                                          done.set_value({status, std::move(token)});
                                      });
    return future.get();
}

// Uses up the handle whatever the outcome: the wrapper releases it on success and this method
// closes it on failure. Callers must not use or close it afterwards.
XalStatus UserIdentity::removeUserAsync(XalUserHandle user) {
    std::promise<XalStatus> done;
    auto future = done.get_future();
    xalApi->signOutUserAsync(user, [&done](XalStatus status) { done.set_value(status); });
    XalStatus status = future.get();
    if (status != XalStatus::Ok) {
        // The wrapper releases the handle only after a successful sign-out.
        XalUserCloseHandle(user);
    }
    return status;
}

std::string UserIdentity::getGamerTag(XalGamertagComponent component) {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    if (!isSignedIn()) {
        LOG_ERROR(xboxlive) << "UserIdentity error: getGamerTag called without being signed in!";
        return {};
    }
    std::string gamertag;
    xalApi->getGamertag(xalUser, component, gamertag);
    return gamertag;
}

// The promise is shared with the callback because this method returns before the picture arrives.
// The status is ignored, so the future yields whatever bytes the callback received.
std::future<std::vector<std::uint8_t>> UserIdentity::getGamerPicAsync(XalGamerPictureSize size) {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    auto done = std::make_shared<std::promise<std::vector<std::uint8_t>>>();
    auto future = done->get_future();
    if (!isSignedIn()) {
        LOG_ERROR(xboxlive)
            << "UserIdentity error: getGamerPicAsync called without being signed in!";
        done->set_value({});
        return future;
    }
    xalApi->getGamerPictureAsync(xalUser, size,
                                 [done](XalStatus, std::vector<std::uint8_t> picture) {
                                     done->set_value(std::move(picture));
                                 });
    return future;
}

std::future<bool> UserIdentity::signOutAsync() {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    if (!isSignedIn()) {
        LOG_ERROR(xboxlive) << "UserIdentity error: signOutAsync called without being signed in!";
        std::promise<bool> done;
        done.set_value(false);
        return done.get_future();
    }
    // XAL's worker only reports the outcome; the fields change on a thread of
    // their own, so the worker never waits for a lock whose holder may be
    // waiting for XAL (an event renewing its token).
    auto outcome = std::make_shared<std::promise<XalStatus>>();
    auto status = outcome->get_future();
    // Remembered so the later task can tell whether the identity still holds the same handle.
    XalUserHandle user = xalUser;
    // The wrapper releases the handle it signs out; the identity keeps its own.
    XalUserHandle signingOut = nullptr;
    XalUserDuplicateHandle(user, &signingOut);
    xalApi->signOutUserAsync(signingOut,
                             [outcome](XalStatus result) { outcome->set_value(result); });
    std::weak_ptr<UserIdentity> weak = weak_from_this();
    return std::async(std::launch::async,
                      [weak, user, signingOut, status = std::move(status)]() mutable {
                          // On failure only the duplicate is closed; the identity keeps its handle
                          // and token, and the user stays signed in.
                          if (status.get() != XalStatus::Ok) {
                              XalUserCloseHandle(signingOut);
                              return false;
                          }
                          auto self = weak.lock();
                          // The sign-out itself succeeded, and the destructor has already closed
                          // the identity's own handle, so nothing is left to clear.
                          if (self == nullptr) {
                              return true;
                          }
                          std::lock_guard<std::recursive_mutex> relock(self->identityMutex);
                          // The lock was free while XAL worked, so the field may hold another
                          // handle by now; only the one that was signed out is closed.
                          if (self->xalUser == user) {
                              XalUserCloseHandle(self->xalUser);
                              self->xalUser = nullptr;
                          }
                          self->servicesToken.reset();
                          return true;
                      });
}

// May block while the token is renewed. The launcher's own values replace entries the caller
// passed under the same keys; an empty map gains device_id, "0" when none is stored, platform and
// launcher_version, while xuid is added only if XAL supplies it.
void UserIdentity::sendEvent(std::string name, std::map<std::string, std::string> data) {
    std::lock_guard<std::recursive_mutex> guard(identityMutex);
    if (!isSignedIn()) {
        return;
    }
    // Past this check servicesToken holds a value, which the dereference in the final call relies
    // on.
    if ((!servicesToken || servicesToken->isExpired()) && !refreshServicesToken()) {
        return;
    }
    {
        LauncherSettingsStore::Accessor settings;
        const auto& deviceId = settings.read().deviceId;
        data["device_id"] = std::to_string(deviceId.value_or(0));
    }
    data["platform"] = platform::windowsVersionName();
    {
        ModelDataStore<model::Versions>::Accessor versions;
        data["launcher_version"] = versions.read().core.name;
    }
    std::string xuid;
    if (xalApi->getUserId(xalUser, xuid) == XalStatus::Ok) {
        data["xuid"] = xuid;
    }
    servicesApi->sendEvents(name, std::move(data), *servicesToken);
}

// Expects the caller to hold the lock. If XAL gives no token, the old services token stays; if the
// services login fails, the stored token becomes empty.
bool UserIdentity::refreshServicesToken() {
    if (!isSignedIn()) {
        return false;
    }
    auto [status, token] = getXTokenAsync(xalUser, servicesRelyingParty, false);
    if (status != XalStatus::Ok) {
        return false;
    }
    servicesToken = servicesApi->loginWithXbox(token).get();
    return servicesToken.has_value();
}

}  // namespace controller
