// The user calls: each is a chain of runtime steps ending in one completion.

#include <cstring>
#include <optional>
#include <utility>

#include "common/src/utils/text/StringUtils.h"
#include "launcher/core/io/xal/platform/IdentityProtocol.h"
#include "launcher/core/io/xal/platform/Runtime.h"
#include "launcher/core/io/xal/platform/UserObject.h"

namespace xalplatform {

namespace {

using identity::TokenAnswer;

Runtime& runtime() {
    return Runtime::instance();
}

// The answer is present exactly when tokenOutcomeOf reports S_OK, so callers check status before
// they dereference it.
struct TokenOutcome {
    HRESULT status = E_FAIL;
    std::optional<TokenAnswer> answer;
};

// A refused grant means the stored sign-in is gone: a page is needed.
TokenOutcome tokenOutcomeOf(const HttpAnswer& http) {
    // Tested first, because the status code means nothing without an answer. Status 0 gives
    // E_XAL_NETWORK, 401 gives E_XAL_UIREQUIRED, 503 gives E_FAIL, and so does a 200 whose body is
    // incomplete.
    if (!http.answered()) {
        return {E_XAL_NETWORK, std::nullopt};
    }
    if (http.statusCode == 400 || http.statusCode == 401) {
        return {E_XAL_UIREQUIRED, std::nullopt};
    }
    if (http.statusCode != 200) {
        return {E_FAIL, std::nullopt};
    }
    auto answer = identity::parseTokenAnswer(http.body);
    if (!answer) {
        return {E_FAIL, std::nullopt};
    }
    return {S_OK, std::move(answer)};
}

// Callers pass the fields of their own grant type; client_id is added here because both grants
// need it. The outcome reaches next through sendHttp, so next does not run once the call has been
// finished.
void requestTokens(const OperationPtr& op, std::vector<std::pair<std::string, std::string>> fields,
                   std::function<void(TokenOutcome)> next) {
    fields.emplace_back("client_id", runtime().clientId());
    HttpCallPlan plan{
        "POST",
        runtime().serviceAddress() + std::string(identity::kTokenPath),
        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
        identity::formEncode(fields)};
    runtime().sendHttp(op, std::move(plan), [next = std::move(next)](const HttpAnswer& http) {
        next(tokenOutcomeOf(http));
    });
}

// The chain waits until the write is answered, so a user call does not complete while its token is
// still being stored. With no write hook installed the step fails through the queue and next still
// runs.
void storeRefreshToken(const OperationPtr& op, const std::string& refreshToken,
                       std::function<void()> next) {
    runtime().writeStorage(op, identity::kTokenStorageKey, identity::storedTokensText(refreshToken),
                           // A sign-in that cannot be remembered still holds for this run.
                           [next = std::move(next)](bool) { next(); });
}

// Locks the user, so the caller must not hold that lock. The lifetime counts from the moment the
// answer is handled: an expires_in of 3600 makes the token usable for one hour from now. The
// refresh token is replaced too, which is why both callers go on to storeRefreshToken. Cached
// relying-party tokens are left alone.
void takeTokens(XalUserObject& user, const TokenAnswer& answer) {
    std::lock_guard<std::mutex> guard(user.lock);
    user.accessToken = answer.accessToken;
    user.refreshToken = answer.refreshToken;
    user.accessTokenExpiry = XalUserObject::Clock::now() + answer.expiresIn;
}

// Makes the answer's account the signed-in user and completes with it.
void signInWith(const OperationPtr& op, const TokenAnswer& answer) {
    // The account is filled in before the object is shared with other threads, so it needs no
    // lock.
    auto* user = new XalUserObject;
    user->account = answer.account;
    takeTokens(*user, answer);
    // The continuation captures the operation and the user by value and not the answer, which
    // belongs to the caller and may be gone when the write completes.
    storeRefreshToken(op, answer.refreshToken, [op, user] {
        // The added reference is the runtime's own hold; the original pointer goes into the call's
        // result. The user is made current before finish, so a completion routine that starts
        // another sign-in call already finds it.
        runtime().setCurrentUser(retainUser(user));
        runtime().finish(op, S_OK, [user](AsyncCall& call) { call.user = user; });
    });
}

// The user comes from currentUser(), which has already added a reference. That reference moves
// into the call's result, so none is added here.
void finishWithCurrentUser(const OperationPtr& op, XalUserObject* user) {
    runtime().finish(op, S_OK, [user](AsyncCall& call) { call.user = user; });
}

// A valid access token of the user, refreshed when it has run out.
void withAccessToken(const OperationPtr& op, XalUserObject* user,
                     std::function<void(HRESULT, std::string)> next) {
    // The user must outlive the request. Both callers pass op->user, which the operation holds and
    // which the continuation below keeps by capturing op.
    std::string refreshToken;
    {
        std::lock_guard<std::mutex> guard(user->lock);
        // From the first step of a sign-out on, the state is no longer SignedIn and token requests
        // end with E_XAL_USERSIGNEDOUT.
        if (user->state != XalUserState::SignedIn) {
            next(E_XAL_USERSIGNEDOUT, {});
            return;
        }
        // The comparison is strict, so a token that came with expires_in 0 counts as expired at
        // once and the next request refreshes it.
        if (XalUserObject::Clock::now() < user->accessTokenExpiry) {
            next(S_OK, user->accessToken);
            return;
        }
        refreshToken = user->refreshToken;
    }
    requestTokens(op, {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}},
                  [op, user, next = std::move(next)](TokenOutcome outcome) {
                      // A failed refresh leaves the user's tokens and the stored text as they
                      // were, so a later call can try again, for example after a network failure.
                      if (outcome.status < 0) {
                          next(outcome.status, {});
                          return;
                      }
                      takeTokens(*user, *outcome.answer);
                      storeRefreshToken(
                          op, outcome.answer->refreshToken,
                          [next, access = outcome.answer->accessToken] { next(S_OK, access); });
                  });
}

// Returns the status of any completed call, S_OK included, and not just failures. A block without
// a call gives E_INVALIDARG, one still running E_PENDING. XalSignOutUserResult uses this value as
// its whole result.
HRESULT failedResultOf(AsyncCall* call) {
    if (call == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(call->lock);
    return call->completed ? call->status : E_PENDING;
}

// Runs `read` on a call that completed successfully, under the call's lock;
// otherwise the call's failure (or E_PENDING).
HRESULT readResult(XAsyncBlock* asyncBlock, const std::function<HRESULT(AsyncCall&)>& read) {
    // failedResultOf takes and releases the call's lock by itself, so locking again below does not
    // nest. If `read` fails, for instance because a buffer is too small, the result stays in the
    // call and can be asked for again.
    auto* call = asyncCallOf(asyncBlock);
    HRESULT status = failedResultOf(call);
    if (status < 0 || status == E_PENDING) {
        return status;
    }
    std::lock_guard<std::mutex> guard(call->lock);
    return read(*call);
}

// Hands the signed-in user over to the caller, who then owns the reference and closes the handle.
// With a valid output pointer, a failure leaves a null handle there.
HRESULT takeUser(XAsyncBlock* asyncBlock, XalUserHandle* user) {
    if (user == nullptr) {
        return E_INVALIDARG;
    }
    *user = nullptr;
    return readResult(asyncBlock, [user](AsyncCall& call) {
        // Since *user was set to null above, the swap also empties call.user. A second request for
        // the same result therefore gets E_FAIL and not a second handle to one reference.
        std::swap(*user, call.user);
        return *user == nullptr ? E_FAIL : S_OK;
    });
}

// Reports the byte count without consuming the result, so the matching result function can follow.
// On failure *bufferSize is left untouched.
HRESULT resultSize(XAsyncBlock* asyncBlock, std::size_t* bufferSize) {
    if (bufferSize == nullptr) {
        return E_INVALIDARG;
    }
    return readResult(asyncBlock, [bufferSize](AsyncCall& call) {
        *bufferSize = call.bytes.size();
        return S_OK;
    });
}

}  // namespace

// The counterpart of XalUserCloseHandle. It returns its argument so that it can be used inside an
// expression. The pointer must not be null.
XalUserObject* retainUser(XalUserObject* user) {
    user->references.fetch_add(1);
    return user;
}

}  // namespace xalplatform

using namespace xalplatform;

HRESULT XalInitialize(const XalInitArgs* args, XTaskQueueHandle queue) {
    return runtime().initialize(args, queue);
}

HRESULT XalCleanupAsync(XAsyncBlock* asyncBlock) {
    return runtime().cleanup(asyncBlock);
}

// The queue argument is not used: the hooks are called from whichever thread runs the step that
// needs them.
HRESULT XalPlatformStorageSetEventHandlers(XTaskQueueHandle,
                                           const XalPlatformStorageEventHandlers* handlers) {
    return runtime().setStorageHandlers(handlers);
}

// No data is passed on, as the continuation of a write looks at the result alone. An unknown or
// already completed handle gives E_INVALIDARG.
HRESULT XalPlatformStorageWriteComplete(XalPlatformOperation operation,
                                        XalPlatformOperationResult result) {
    return runtime().completePlatformOperation(operation, result, {});
}

HRESULT XalPlatformStorageReadComplete(XalPlatformOperation operation,
                                       XalPlatformOperationResult result, std::size_t dataSize,
                                       const void* data) {
    // The bytes are copied before this function returns, so the application may free its buffer
    // afterwards. The length comes from dataSize, so embedded zero bytes are kept. Data that comes
    // with any result other than Success is ignored.
    std::string bytes;
    if (result == XalPlatformOperationResult::Success && data != nullptr) {
        bytes.assign(static_cast<const char*>(data), dataSize);
    }
    return runtime().completePlatformOperation(operation, result, std::move(bytes));
}

HRESULT XalPlatformStorageClearComplete(XalPlatformOperation operation,
                                        XalPlatformOperationResult result) {
    return runtime().completePlatformOperation(operation, result, {});
}

HRESULT XalPlatformWebSetEventHandler(XTaskQueueHandle, void* context,
                                      XalPlatformWebShowUrlEventHandler* handler) {
    return runtime().setWebHandler(context, handler);
}

// The null test is needed because a std::string cannot be built from a null pointer, and an
// application may have no address to report when the step was cancelled or removed cookies.
HRESULT XalPlatformWebShowUrlComplete(XalPlatformOperation operation,
                                      XalPlatformOperationResult result, const char* url) {
    return runtime().completePlatformOperation(operation, result,
                                               url == nullptr ? std::string() : url);
}

// Tries three sources in order: the user already signed in, then the stored refresh token, then
// the identity service, which turns that token into fresh ones. No page is shown on this path.
HRESULT XalTryAddDefaultUserSilentlyAsync(std::uint32_t, XAsyncBlock* asyncBlock) {
    return runtime().start(asyncBlock, [](const OperationPtr& op) {
        if (auto* user = runtime().currentUser()) {
            finishWithCurrentUser(op, user);
            return;
        }
        runtime().readStorage(op, identity::kTokenStorageKey, [op](bool ok, std::string data) {
            // A failed read, a missing read hook and text that is not stored tokens are treated
            // alike: there is no default user.
            auto refreshToken = ok ? identity::refreshTokenFromStored(data) : std::nullopt;
            if (!refreshToken) {
                runtime().finish(op, E_XAL_NODEFAULTUSER);
                return;
            }
            requestTokens(op, {{"grant_type", "refresh_token"}, {"refresh_token", *refreshToken}},
                          [op](TokenOutcome outcome) {
                              // The status is passed on unchanged, so the caller can tell
                              // E_XAL_UIREQUIRED, where XalAddUserWithUiAsync is the next step,
                              // from E_XAL_NETWORK, where a retry may help. The stored text is not
                              // cleared in either case.
                              if (outcome.status < 0) {
                                  runtime().finish(op, outcome.status);
                              } else {
                                  signInWith(op, *outcome.answer);
                              }
                          });
        });
    });
}

HRESULT XalTryAddDefaultUserSilentlyResult(XAsyncBlock* asyncBlock, XalUserHandle* user) {
    return takeUser(asyncBlock, user);
}

// Shows the sign-in page, takes the code out of the address where the page ended, exchanges it for
// tokens and signs in with them. A user who is already signed in is returned without a page.
HRESULT XalAddUserWithUiAsync(std::uint32_t, XAsyncBlock* asyncBlock) {
    return runtime().start(asyncBlock, [](const OperationPtr& op) {
        if (auto* user = runtime().currentUser()) {
            finishWithCurrentUser(op, user);
            return;
        }
        // Made anew for each page and captured by the continuation, which compares it with the
        // value in the end address.
        std::string state = utils::randomHexString(16);
        // Read once, because the same text goes to the sign-in page, to the web handler as the
        // final address and to the token request. The authorization code grant requires the first
        // and the last to match.
        std::string redirect = runtime().redirectUri();
        std::string startUrl = runtime().serviceAddress() + std::string(identity::kAuthorizePath) +
                               "?" +
                               identity::formEncode({{"response_type", "code"},
                                                     {"client_id", runtime().clientId()},
                                                     {"redirect_uri", redirect},
                                                     {"state", state}});
        runtime().showUrl(
            op, startUrl, redirect, XalShowUrlType::Normal,
            [op, state, redirect](XalPlatformOperationResult result, std::string url) {
                // Closing the page is kept apart from failure: the caller sees E_ABORT here and
                // E_FAIL for the other ways in which the page can go wrong.
                if (result == XalPlatformOperationResult::Canceled) {
                    runtime().finish(op, E_ABORT);
                    return;
                }
                // A refusal ends at an address with "error" and no "code", so it becomes E_FAIL
                // even when the web step itself reports Success. A missing state fails as well,
                // since an empty optional is unequal to every string.
                auto code = identity::queryParameter(url, "code");
                // The state proves that the end address answers this page.
                if (result != XalPlatformOperationResult::Success || !code || code->empty() ||
                    identity::queryParameter(url, "state") != state) {
                    runtime().finish(op, E_FAIL);
                    return;
                }
                requestTokens(op,
                              {{"grant_type", "authorization_code"},
                               {"code", *code},
                               {"redirect_uri", redirect}},
                              [op](TokenOutcome outcome) {
                                  // The user has just been through the page, so asking for a page
                                  // again would tell the caller nothing useful. A refused code is
                                  // reported as a plain failure.
                                  if (outcome.status == E_XAL_UIREQUIRED) {
                                      runtime().finish(op, E_FAIL);
                                  } else if (outcome.status < 0) {
                                      runtime().finish(op, outcome.status);
                                  } else {
                                      signInWith(op, *outcome.answer);
                                  }
                              });
            });
    });
}

HRESULT XalAddUserWithUiResult(XAsyncBlock* asyncBlock, XalUserHandle* user) {
    return takeUser(asyncBlock, user);
}

HRESULT XalSignOutUserAsync(XalUserHandle user, XAsyncBlock* asyncBlock) {
    // The steps below dereference op->user without a test, so a null user has to be turned away
    // here.
    if (user == nullptr) {
        return E_INVALIDARG;
    }
    return runtime().start(
        asyncBlock,
        [](const OperationPtr& op) {
            {
                // Set before anything is cleared, so that cachedToken and withAccessToken turn
                // down new token requests while the sign-out is under way.
                std::lock_guard<std::mutex> guard(op->user->lock);
                op->user->state = XalUserState::SigningOut;
            }
            // Storage is cleared first and the cookies after it. Both continuations run whether
            // their step succeeded or not, so the sign-out in memory goes ahead even without
            // hooks.
            runtime().clearStorage(op, identity::kTokenStorageKey, [op](bool cleared) {
                // The cookies go too, so the next page does not sign the same account in.
                runtime().showUrl(op, "", "", XalShowUrlType::CookieRemoval,
                                  [op, cleared](XalPlatformOperationResult, std::string) {
                                      {
                                          // Other holders may keep this user object after the
                                          // sign-out, so its tokens are wiped here and do not wait
                                          // for the last reference to go.
                                          std::lock_guard<std::mutex> guard(op->user->lock);
                                          op->user->state = XalUserState::SignedOut;
                                          op->user->accessToken.clear();
                                          op->user->refreshToken.clear();
                                          op->user->relyingPartyTokens.clear();
                                      }
                                      // Done before finish, so a completion routine that starts a
                                      // new sign-in does not get this user back. The operation's
                                      // own reference keeps op->user valid after the runtime lets
                                      // go.
                                      runtime().forgetUser(op->user);
                                      // The outcome of the cookie step is not reported. E_FAIL
                                      // means that clearing the storage failed or that no clear
                                      // hook is installed, while the user object is signed out all
                                      // the same.
                                      runtime().finish(op, cleared ? S_OK : E_FAIL);
                                  });
            });
        },
        user);
}

HRESULT XalSignOutUserResult(XAsyncBlock* asyncBlock) {
    return failedResultOf(asyncCallOf(asyncBlock));
}

namespace {

// Packs the result into one block of bytes that can be copied into a caller's buffer. Sizes
// include the terminating zero: the token "abc" gives a tokenSize of 4, a signature size of 1 and
// 5 bytes after the record. The two pointers stay null, since the final buffer is not known yet;
// the result function fills them in.
void finishWithToken(const OperationPtr& op, const std::string& token) {
    runtime().finish(op, S_OK, [&token](AsyncCall& call) {
        // The data record, then the token and an empty signature.
        XalUserGetTokenAndSignatureData data{token.size() + 1, 1, nullptr, nullptr};
        call.bytes.assign(reinterpret_cast<const char*>(&data), sizeof data);
        call.bytes += token;
        // The first zero ends the token, the second is the whole of the empty signature.
        call.bytes.append(2, '\0');
    });
}

std::optional<std::string> cachedToken(XalUserObject& user, const std::string& address) {
    std::lock_guard<std::mutex> guard(user.lock);
    // Tokens are looked up by the exact address text, so two spellings of one address have
    // separate entries. A token stored at second 100 with a lifetime of 60 is returned at second
    // 159 but no longer at 160. An expired entry stays until a new token replaces it.
    auto cached = user.relyingPartyTokens.find(address);
    if (user.state != XalUserState::SignedIn || cached == user.relyingPartyTokens.end() ||
        XalUserObject::Clock::now() >= cached->second.second) {
        return std::nullopt;
    }
    return cached->second.first;
}

void requestRelyingPartyToken(const OperationPtr& op, const std::string& address,
                              const std::string& accessToken) {
    HttpCallPlan plan{"POST",
                      runtime().serviceAddress() + std::string(identity::kRelyingPartyTokenPath),
                      {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json"},
                       {"Authorization", "Bearer " + accessToken}},
                      identity::formEncode({{"address", address}})};
    runtime().sendHttp(op, std::move(plan), [op, address](const HttpAnswer& http) {
        auto token =
            http.statusCode == 200 ? identity::parseRelyingPartyAnswer(http.body) : std::nullopt;
        if (!token) {
            // The order matters, as a request without an answer has no meaningful status code. A
            // 401 means that the access token was refused, so a page is needed; other statuses,
            // and a 200 with an incomplete body, give E_FAIL.
            runtime().finish(op, !http.answered()         ? E_XAL_NETWORK
                                 : http.statusCode == 401 ? E_XAL_UIREQUIRED
                                                          : E_FAIL);
            return;
        }
        {
            // Stored before the call completes, so a request made from the completion routine can
            // use the cache. An entry for the same address is overwritten, so a forced refresh
            // renews the cache too. The inner scope releases the user's lock before
            // finishWithToken.
            std::lock_guard<std::mutex> guard(op->user->lock);
            op->user->relyingPartyTokens[address] = {token->first,
                                                     XalUserObject::Clock::now() + token->second};
        }
        finishWithToken(op, token->first);
    });
}

}  // namespace

HRESULT XalUserGetTokenAndSignatureSilentlyAsync(XalUserHandle user,
                                                 const XalUserGetTokenAndSignatureArgs* args,
                                                 XAsyncBlock* asyncBlock) {
    if (user == nullptr || args == nullptr || args->url == nullptr) {
        return E_INVALIDARG;
    }
    // Copied now, because the steps run later on the queue, when the caller's argument structure
    // may be gone. The user needs no such care, as start adds a reference.
    std::string address = args->url;
    bool forceRefresh = args->forceRefresh;
    return runtime().start(
        asyncBlock,
        [address, forceRefresh](const OperationPtr& op) {
            // forceRefresh skips the cached relying-party token alone. The access token used to
            // ask for a new one is still reused while it is valid.
            if (!forceRefresh) {
                if (auto token = cachedToken(*op->user, address)) {
                    finishWithToken(op, *token);
                    return;
                }
            }
            withAccessToken(op, op->user, [op, address](HRESULT status, std::string access) {
                if (status < 0) {
                    runtime().finish(op, status);
                } else {
                    requestRelyingPartyToken(op, address, access);
                }
            });
        },
        user);
}

HRESULT XalUserGetTokenAndSignatureSilentlyResultSize(XAsyncBlock* asyncBlock,
                                                      std::size_t* bufferSize) {
    return resultSize(asyncBlock, bufferSize);
}

// Copies the packed bytes into the caller's buffer and lets *result point at the record at its
// start. The buffer therefore has to be aligned for that record and has to live as long as the
// record is used.
HRESULT XalUserGetTokenAndSignatureSilentlyResult(XAsyncBlock* asyncBlock, std::size_t bufferSize,
                                                  void* buffer,
                                                  XalUserGetTokenAndSignatureData** result,
                                                  std::size_t* bufferUsed) {
    if (buffer == nullptr || result == nullptr) {
        return E_INVALIDARG;
    }
    return readResult(asyncBlock, [&](AsyncCall& call) {
        // Checked before anything is written. The bytes stay in the call, so the caller can come
        // back with a larger buffer.
        if (bufferSize < call.bytes.size()) {
            return E_NOT_SUFFICIENT_BUFFER;
        }
        std::memcpy(buffer, call.bytes.data(), call.bytes.size());
        auto* data = static_cast<XalUserGetTokenAndSignatureData*>(buffer);
        // The pointers refer to the caller's buffer, so they do not survive copying it elsewhere.
        // For the token "abc" the text starts right behind the record and the signature 4 bytes
        // later, on the last zero.
        data->token = static_cast<const char*>(buffer) + sizeof(XalUserGetTokenAndSignatureData);
        data->signature = data->token + data->tokenSize;
        *result = data;
        if (bufferUsed != nullptr) {
            *bufferUsed = call.bytes.size();
        }
        return S_OK;
    });
}

// Gets an access token first, refreshed if needed, and then the picture, whose bytes become the
// result unchanged. The picture is not cached, so each call makes a request.
HRESULT XalUserGetGamerPictureAsync(XalUserHandle user, XalGamerPictureSize pictureSize,
                                    XAsyncBlock* asyncBlock) {
    if (user == nullptr) {
        return E_INVALIDARG;
    }
    auto size = static_cast<std::uint32_t>(pictureSize);
    return runtime().start(
        asyncBlock,
        [size](const OperationPtr& op) {
            withAccessToken(op, op->user, [op, size](HRESULT status, std::string access) {
                if (status < 0) {
                    runtime().finish(op, status);
                    return;
                }
                HttpCallPlan plan{"GET",
                                  runtime().serviceAddress() +
                                      std::string(identity::kGamerPicturePath) +
                                      "?size=" + std::to_string(size),
                                  {{"Authorization", "Bearer " + access}},
                                  {}};
                runtime().sendHttp(op, std::move(plan), [op](const HttpAnswer& http) {
                    // Any answered status other than 200 is E_FAIL here, 401 included, whereas the
                    // relying-party request turns 401 into E_XAL_UIREQUIRED.
                    if (!http.answered()) {
                        runtime().finish(op, E_XAL_NETWORK);
                    } else if (http.statusCode != 200) {
                        runtime().finish(op, E_FAIL);
                    } else {
                        // The body is captured by reference, which relies on finish calling the
                        // function before it returns.
                        runtime().finish(op, S_OK,
                                         [&http](AsyncCall& call) { call.bytes = http.body; });
                    }
                });
            });
        },
        user);
}

HRESULT XalUserGetGamerPictureResultSize(XAsyncBlock* asyncBlock, std::size_t* bufferSize) {
    return resultSize(asyncBlock, bufferSize);
}

HRESULT XalUserGetGamerPictureResult(XAsyncBlock* asyncBlock, std::size_t bufferSize,
                                     void* buffer) {
    return readResult(asyncBlock, [&](AsyncCall& call) {
        // A null buffer is accepted for an empty picture and otherwise counts as too small. A
        // picture of 5000 bytes with a buffer of 4096 is refused as a whole, with nothing written.
        if (bufferSize < call.bytes.size() || (buffer == nullptr && !call.bytes.empty())) {
            return E_NOT_SUFFICIENT_BUFFER;
        }
        // memcpy must not be given a null pointer even for zero bytes, so an empty picture skips
        // the copy.
        if (!call.bytes.empty()) {
            std::memcpy(buffer, call.bytes.data(), call.bytes.size());
        }
        return S_OK;
    });
}
