/*
 * Answers simple questions about a signed-in user and manages the lifetime of user handles. Each
 * query checks its arguments first, then copies the answer out under the user's lock. Handles are
 * counted references to one object, which is deleted when the last is closed.
 */
#include <cstring>
#include <mutex>

#include "launcher/core/io/xal/platform/UserObject.h"

namespace {

// Keeps the value usable as an index into gamertags: 3 passes, 4 is refused.
bool validComponent(XalGamertagComponent component) {
    return static_cast<std::uint32_t>(component) <= 3;
}

}  // namespace

HRESULT XalUserDuplicateHandle(XalUserHandle user, XalUserHandle* duplicate) {
    if (user == nullptr || duplicate == nullptr) {
        return E_INVALIDARG;
    }
    *duplicate = xalplatform::retainUser(user);
    return S_OK;
}

void XalUserCloseHandle(XalUserHandle user) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference;
    // with two held it returns 2 and the object stays.
    if (user != nullptr && user->references.fetch_sub(1) == 1) {
        delete user;
    }
}

HRESULT XalUserGetGamertagSize(XalUserHandle user, XalGamertagComponent component,
                               std::size_t* gamertagSize) {
    if (user == nullptr || gamertagSize == nullptr || !validComponent(component)) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(user->lock);
    *gamertagSize = user->account.gamertags[static_cast<std::uint32_t>(component)].size() + 1;
    return S_OK;
}

HRESULT XalUserGetGamertag(XalUserHandle user, XalGamertagComponent component,
                           std::size_t gamertagSize, char* gamertag, std::size_t* gamertagUsed) {
    if (user == nullptr || gamertag == nullptr || !validComponent(component)) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(user->lock);
    const std::string& text = user->account.gamertags[static_cast<std::uint32_t>(component)];
    // The terminator needs room too: a five-character text needs 6 bytes, and a size of 5 is
    // refused with nothing written.
    if (gamertagSize < text.size() + 1) {
        return E_NOT_SUFFICIENT_BUFFER;
    }
    std::memcpy(gamertag, text.c_str(), text.size() + 1);
    if (gamertagUsed != nullptr) {
        *gamertagUsed = text.size() + 1;
    }
    return S_OK;
}

HRESULT XalUserGetId(XalUserHandle user, std::uint64_t* id) {
    if (user == nullptr || id == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(user->lock);
    *id = user->account.userId;
    return S_OK;
}

HRESULT XalUserGetState(XalUserHandle user, XalUserState* state) {
    if (user == nullptr || state == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(user->lock);
    *state = user->state;
    return S_OK;
}
