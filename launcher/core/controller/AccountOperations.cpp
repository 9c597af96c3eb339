// Legacy accounts of the Java game: sign-in with user name and password,
// several kept users, the selected user and profile, the token check at start
// and on request, sign-out.

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "launcher/core/controller/AccountErrorCodes.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/MergeMethods.h"
#include "launcher/core/io/EndpointAPI.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <chrono>

namespace controller {

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::User;
using model::tarvelund_java::Users;
using namespace account_errors;

namespace {

using UsersAccess = ModelDataStore<Users>::Accessor;
using ProfilesAccess = ModelDataStore<LauncherProfilesFile>::Accessor;
using BothStores = ModelChangeBatch<LauncherProfilesFile, Users>;

// Puts the value on the crash reporter's blacklist and returns the same reference, so it can wrap
// a value right inside a log statement. The reference lives only as long as the argument.
const std::string& scrubbed(const std::string& value) {
    sentry::processClient().addToBlacklist(value);
    return value;
}

EndpointAPI::EndpointSettings endpointSettings(const LegacyAccountSettings& settings) {
    EndpointAPI::EndpointSettings endpoint;
    endpoint.baseAddress = settings.authenticationBaseUrl;
    endpoint.timeoutMs = settings.requestTimeoutMs;
    return endpoint;
}

// Sets the promise of one account task when the task ends, however it ends.
class TaskFinished {
public:
    explicit TaskFinished(std::shared_ptr<std::promise<void>> finished)
        : finished_(std::move(finished)) {}
    // Not copyable, because a second copy would set the same promise again, and set_value would
    // then throw out of a destructor.
    TaskFinished(const TaskFinished&) = delete;
    TaskFinished& operator=(const TaskFinished&) = delete;
    ~TaskFinished() { finished_->set_value(); }

private:
    std::shared_ptr<std::promise<void>> finished_;
};

// Waits in steps of 50 ms so that a stop request is noticed while the earlier task still runs; in
// that case it returns before that task has ended. An invalid future means the slot was never
// used.
void waitForPrevious(const std::shared_future<void>& previous, const std::stop_token& stop) {
    if (!previous.valid()) {
        return;
    }
    while (previous.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (stop.stop_requested()) {
            return;
        }
    }
}

}  // namespace

// Runs the work as a task after the previous one of the same slot, so calls of one kind keep their
// order. Tasks of different slots do not wait for each other here, but accountMutex_ still lets
// only one of them work at a time.
template <typename T, typename Work>
std::future<MethodResult<T>> LauncherController::startAccountTask(AccountTaskSlot& slot,
                                                                  Work work) {
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> previous;
    {
        // Reading the old future and storing the new one under one lock makes a chain: of three
        // quick calls A, B and C, B waits for A and C for B, and no two wait for the same task.
        std::lock_guard<std::mutex> guard(accountSlotsMutex_);
        if (slot) {
            previous = *slot;
        }
        slot = finished->get_future().share();
    }
    // A refused task drops `finished` unset, which also makes the slot ready.
    return tasks_.run([this, previous = std::move(previous), finished = std::move(finished),
                       work = std::move(work)](std::stop_token stop) mutable -> MethodResult<T> {
        // Declared before the account lock and so destroyed after it: the slot becomes ready only
        // once accountMutex_ is free again.
        TaskFinished done(finished);
        waitForPrevious(previous, stop);
        std::lock_guard<std::mutex> account(accountMutex_);
        return work();
    });
}

std::future<MethodResult<tarvelund_java::AuthResult>> LauncherController::login(
    const LoginParams& params) {
    using Result = MethodResult<tarvelund_java::AuthResult>;
    // The parameters are captured by value because the task can outlive the caller's object.
    return startAccountTask<tarvelund_java::AuthResult>(pendingLogin_, [this, params]() -> Result {
        std::optional<std::string> clientToken;
        {
            // The inner block ends the accessor before the network request, so the store is not
            // held while waiting for the server.
            ProfilesAccess profiles;
            clientToken = profiles.read().optionalClientToken();
        }
        AccountResponse answer;
        const EndpointStatus status =
            EndpointAPI::authenticate(*netQueue_, answer, params.username, params.password,
                                      clientToken, endpointSettings(accountSettings_));
        std::string error;
        // A refused or failed sign-in returns here, before anything is stored, so the users and
        // the selection stay as they were.
        if (errorTextForEndpointStatus(static_cast<std::int32_t>(status), error)) {
            LOG_INFO(auth) << error;
            return Result::failure(error);
        }
        {
            UsersAccess users;
            users.write().offline = false;
        }
        storeAccountResponse(answer, params.keepLoggedIn);
        tarvelund_java::AuthResult result;
        MergeMethods::loadEndpoint(result.user, answer, false);
        return Result::success(std::move(result));
    });
}

std::future<MethodResult<void>> LauncherController::reconnect() {
    return startAccountTask<void>(pendingReconnect_, [this]() -> MethodResult<void> {
        std::string error;
        if (!reauthenticateSelectedUser(error)) {
            removeSelectedUser();
            return MethodResult<void>::failure(error);
        }
        // reauthenticateSelectedUser also returns true when the service could not be reached, so
        // the flag it left in the store tells the two cases apart. Offline, the call fails but the
        // user stays selected.
        bool offline = false;
        {
            UsersAccess users;
            offline = users.read().offline;
        }
        if (offline) {
            return MethodResult<void>::failure(kConnectionOffline);
        }
        return MethodResult<void>::success();
    });
}

std::future<MethodResult<BoolResult>> LauncherController::setSelectedUser(
    const SelectedUserParams& params) {
    using Result = MethodResult<BoolResult>;
    return startAccountTask<BoolResult>(
        pendingUserSelection_, [this, userId = params.userId]() -> Result {
            std::string error;
            // An unknown id gives NO_SUCH_USER and removes nobody. A user missing from the
            // profiles file gives the same text but is removed. A user who was selected but fails
            // the token check is removed with the error of that check.
            const StoredUserSelection selection = selectStoredUser(userId);
            if (selection != StoredUserSelection::Selected) {
                error = kNoSuchUser;
            } else if (reauthenticateSelectedUser(error)) {
                BoolResult result;
                result.value = true;
                return Result::success(result);
            }
            // An id nobody holds selected nobody: the user selected before stays.
            if (selection != StoredUserSelection::UnknownUser) {
                removeSelectedUser();
            }
            LOG_BREADCRUMB(Error, auth) << error;
            REPORT_EVENT(Error) << "Failed to select user";
            return Result::failure(error);
        });
}

MethodResult<BoolResult> LauncherController::setSelectedUserProfile(
    const UserProfileParams& params) {
    using Result = MethodResult<BoolResult>;
    // Taken on the calling thread, so this call waits for a running account task, including its
    // network requests.
    std::lock_guard<std::mutex> account(accountMutex_);
    bool selected = false;
    {
        // The accessor ends with this block, before selectProfileOfSelectedUser opens the stores
        // itself.
        UsersAccess users;
        selected = users.read().selectedUser() != nullptr;
    }
    if (!selected) {
        LOG_ERROR(auth) << "No user selected.";
        return Result::failure(kNoUserSelected);
    }
    if (!selectProfileOfSelectedUser(params.userProfileId)) {
        LOG_ERROR(auth) << "No such user.";
        return Result::failure(kNoSuchUser);
    }
    BoolResult result;
    result.value = true;
    return Result::success(result);
}

MethodResult<BoolResult> LauncherController::logout() {
    {
        // Signing out only forgets the user locally; no request goes to the service. It succeeds
        // even with nobody selected, since removeSelectedUser then just returns.
        std::lock_guard<std::mutex> account(accountMutex_);
        removeSelectedUser();
    }
    BoolResult result;
    result.value = true;
    return MethodResult<BoolResult>::success(result);
}

void LauncherController::loadUsers() {
    std::lock_guard<std::mutex> account(accountMutex_);
    BothStores both;
    MergeMethods::loadPreserved(both.write<Users>(), both.read<LauncherProfilesFile>());
    // The check takes the account lock, so it starts once the users are in.
    startupUserCheck_ = tasks_.run([this] { loadLauncherProfilesData(); });
    // Still under the account lock, so the check started above cannot look at the users before
    // this batch is finished.
    both.finish();
}

// The same check as reconnect(), but nobody waits for an answer: a failure goes to the log, and
// the user is removed.
void LauncherController::loadLauncherProfilesData() {
    std::lock_guard<std::mutex> account(accountMutex_);
    std::string error;
    if (!reauthenticateSelectedUser(error)) {
        removeSelectedUser();
        LOG_BREADCRUMB(Error, auth) << "Error: " << error;
        LOG_ERROR(auth) << "Failed to reauthenticate previously selected user";
    }
}

// Tries the stored access token first and asks for a new one only if the service rejects it.
// Returns true when the user may stay, which includes being offline, and false with `error` filled
// in otherwise. The callers hold accountMutex_, so no other account task changes the selection
// between the separate store accesses below.
bool LauncherController::reauthenticateSelectedUser(std::string& error) {
    std::string clientToken;
    std::string accessToken;
    {
        UsersAccess users;
        const Users& value = users.read();
        const User* user = value.selectedUser();
        if (!user) {
            error = kNoUserSelected;
            return false;
        }
        // Called only for its effect: the user name is put on the blacklist before any request is
        // made.
        scrubbed(user->userData.username);
        // Copied out because the accessor, and with it the user pointer, is gone by the time the
        // requests run.
        clientToken = value.clientToken;
        accessToken = user->accessToken;
    }
    const EndpointAPI::EndpointSettings settings = endpointSettings(accountSettings_);
    const EndpointStatus validated =
        EndpointAPI::validate(*netQueue_, clientToken, accessToken, settings);
    // An unreachable service proves nothing against the token, so the user is kept and only the
    // offline flag is set.
    if (validated == EndpointStatus::Success || validated == EndpointStatus::ConnectionOffline) {
        UsersAccess users;
        users.write().offline = validated == EndpointStatus::ConnectionOffline;
        return true;
    }
    AccountResponse answer;
    const EndpointStatus refreshed =
        EndpointAPI::refresh(*netQueue_, answer, clientToken, accessToken, settings);
    // From here on a failure does count, a lost connection included: the function returns false,
    // and its callers then remove the selected user.
    if (errorTextForEndpointStatus(static_cast<std::int32_t>(refreshed), error)) {
        UsersAccess users;
        users.write().offline = true;
        return false;
    }
    bool keepLoggedIn = false;
    {
        UsersAccess users;
        Users& value = users.write();
        value.offline = false;
        const User* user = value.selectedUser();
        // Read before the answer is merged, so that the choice made at sign-in carries over to the
        // renewed tokens. With no user selected it is false.
        keepLoggedIn = user && user->keepLoggedIn;
    }
    storeAccountResponse(answer, keepLoggedIn);
    return true;
}

// Merges the answer first into the users in memory and then into the profiles file. The first
// accessor is closed before the second opens, so the two stores are not held together here.
void LauncherController::storeAccountResponse(const AccountResponse& answer, bool keepLoggedIn) {
    {
        UsersAccess users;
        MergeMethods::loadEndpointUsers(users.write(), answer, keepLoggedIn);
    }
    ProfilesAccess profiles;
    MergeMethods::preserveEndpoint(profiles.write(), answer, keepLoggedIn);
}

void LauncherController::removeSelectedUser() {
    BothStores both;
    // A copy, not a reference: the id is still needed for the erase, and the field itself is
    // cleared at the end.
    const std::string userId = both.read<Users>().selectedUserId;
    // With nobody selected there is nobody to forget.
    if (userId.empty()) {
        return;
    }
    scrubbed(userId);
    // Both stores change in one batch, so the user leaves the profiles file and the user map
    // together.
    both.write<LauncherProfilesFile>().removeSelectedUser(userId);
    Users& users = both.write<Users>();
    users.userMap.erase(userId);
    users.selectedUserId.clear();
}

// Selects the user among those in memory and, for one who is kept logged in, in the profiles file
// as well. The result tells the caller whether the selection took place at all (UnknownUser: no)
// or only in memory (NotStoredLocally).
LauncherController::StoredUserSelection LauncherController::selectStoredUser(
    const std::string& userId) {
    BothStores both;
    Users& users = both.write<Users>();
    if (!users.selectUser(userId)) {
        LOG_ERROR(auth) << "Failed to find a user with id " << scrubbed(userId);
        return StoredUserSelection::UnknownUser;
    }
    User& user = *users.selectedUser();
    user.setSelectedProfileId(std::string());
    // Only users kept logged in are looked up in the profiles file; for the others the selection
    // in memory is enough.
    if (!user.keepLoggedIn) {
        return StoredUserSelection::Selected;
    }
    LauncherProfilesFile& profiles = both.write<LauncherProfilesFile>();
    if (profiles.selectUser(userId)) {
        profiles.selectedUser->profile = user.selectedProfileId;
        return StoredUserSelection::Selected;
    }
    LOG_ERROR(auth) << "Failed to find a locally saved user with the id " << scrubbed(userId);
    // The selection in memory has already changed at this point; setSelectedUser answers this
    // result by removing the user.
    return StoredUserSelection::NotStoredLocally;
}

// Sets the profile in memory and, for a user kept logged in, in the profiles file too. False means
// that nobody is selected or that the file does not know the user; in the second case the profile
// in memory has already been set.
bool LauncherController::selectProfileOfSelectedUser(const std::string& profileId) {
    BothStores both;
    Users& users = both.write<Users>();
    User* user = users.selectedUser();
    if (!user) {
        LOG_ERROR(auth) << "Failed to find a user with id " << scrubbed(users.selectedUserId);
        return false;
    }
    user->setSelectedProfileId(profileId);
    if (!user->keepLoggedIn) {
        return true;
    }
    LauncherProfilesFile& profiles = both.write<LauncherProfilesFile>();
    if (profiles.selectUser(users.selectedUserId)) {
        // Takes the id back from the user rather than from the parameter, so the file holds
        // exactly what the user in memory holds.
        profiles.selectedUser->profile = user->selectedProfileId;
        return true;
    }
    LOG_ERROR(auth) << "Failed to find a locally saved user with the id "
                    << scrubbed(users.selectedUserId);
    return false;
}

}  // namespace controller
