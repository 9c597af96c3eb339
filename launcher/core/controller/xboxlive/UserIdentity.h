#pragma once
// The launcher's Xbox Live identity: signs the user in through XAL (silently,
// then with the sign-in page when allowed), exchanges the Xbox token for a
// services token, answers the gamertag and gamer picture, signs out, and sends
// analytics events with the launcher's context, renewing the services token
// when it runs out.
//
//   auto identity = controller::UserIdentity::create(fs, workDir, netQueue, webViews,
//   clearCookies); if (identity->signInAsync(false).get()) identity->sendEvent("user_active", {});
//
// Threads: any thread but the "Xal-queue-worker" (the blocking operations wait
// for XAL's callbacks, which run there). Every operation takes the identity's
// recursive lock; a sign-in holds it for its whole run. XAL's callbacks only
// fulfil promises and never take the lock. Always held by a shared pointer;
// running work holds only weak references to it. The identity owns its XAL
// wrapper, the services client and the signed-in user's handle; destroying it
// signs nobody out.

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/core/io/tarvelundservices/TarvelundServicesApi.h"
#include "launcher/core/io/xal/XalApi.h"

namespace controller {

// The build's services address, ending in "/": the relying party of the Xbox
// token, whichever services environment is selected.
std::string defaultServicesRelyingParty();

struct UserIdentitySettings {
    io::XalSettings xal;
    io::tarvelundservices::TarvelundServicesSettings services;
    std::string servicesRelyingParty = defaultServicesRelyingParty();
};

class UserIdentity : public std::enable_shared_from_this<UserIdentity> {
public:
    static std::shared_ptr<UserIdentity> create(vantor::filesystem::base_filesystem& filesystem,
                                                vantor::filesystem::path workDirectory,
                                                std::shared_ptr<vantor::net::NetQueue> netQueue,
                                                io::XalWebViewFactory webViewFactory,
                                                std::function<void()> clearCookies,
                                                UserIdentitySettings settings = {});

    UserIdentity(vantor::filesystem::base_filesystem& filesystem,
                 vantor::filesystem::path workDirectory,
                 std::shared_ptr<vantor::net::NetQueue> netQueue,
                 io::XalWebViewFactory webViewFactory, std::function<void()> clearCookies,
                 UserIdentitySettings settings = {});
    ~UserIdentity();
    UserIdentity(const UserIdentity&) = delete;
    UserIdentity& operator=(const UserIdentity&) = delete;

    bool isSignedIn();
    // True once signed in to Xbox Live and to the services API; false at once
    // when already signed in.
    std::future<bool> signInAsync(bool silentOnly);

    // Empty when not signed in or unavailable.
    std::string getGamerTag(XalGamertagComponent component);
    std::future<std::vector<std::uint8_t>> getGamerPicAsync(XalGamerPictureSize size);
    std::future<bool> signOutAsync();

    // Dropped silently when nobody is signed in or no services token can be had.
    void sendEvent(std::string name, std::map<std::string, std::string> data);

    // XAL is one per process, and a call's callback may keep the context a
    // moment after the identity is gone: whoever makes the next identity
    // waits for this to expire.
    std::weak_ptr<io::XalContext> xalContext() const { return xalApi->context(); }

private:
    bool signInTask(bool silentOnly);
    bool refreshServicesToken();
    std::pair<io::XalStatus, XalUserHandle> addUserAsync(bool silent);
    std::pair<io::XalStatus, std::string> getXTokenAsync(XalUserHandle user,
                                                         const std::string& address,
                                                         bool forceRefresh);
    io::XalStatus removeUserAsync(XalUserHandle user);
    void writeServicesUser(const io::tarvelundservices::AuthenticationToken& token);

    std::shared_ptr<io::XalApi> xalApi;
    XalUserHandle xalUser = nullptr;
    std::shared_ptr<io::tarvelundservices::TarvelundServicesApi> servicesApi;
    std::optional<io::tarvelundservices::AuthenticationToken> servicesToken;
    std::recursive_mutex identityMutex;
    std::string servicesRelyingParty;
};

}  // namespace controller
