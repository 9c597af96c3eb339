/*
 * Wraps XAL's asynchronous calls so that each ends in one callback with a converted status.
 * makeCall puts the callback, the shared context and the async block in one heap object, and
 * startOrFail looks at the start's result. If the start succeeded, the matching on... routine
 * later takes ownership of that object, fetches the result and calls invoke; if not, startOrFail
 * reports and frees it. The gamertag, id and state queries skip all this and answer directly.
 */
#include "launcher/core/io/xal/XalApi.h"

#include <utility>

namespace io {

namespace {

// One asynchronous call: freed right after its callback ran (or its start failed).
template <typename Callback>
struct CallContext {
    Callback callback;
    std::shared_ptr<XalContext> context;
    // Set only for a sign-out, whose completion has to close the handle.
    XalUserHandle user = nullptr;
    // XAL works with this block until completion, so the object holding it must stay at one
    // address; that is why calls live on the heap.
    XAsyncBlock block{};
};

template <typename Callback>
CallContext<Callback>* makeCall(Callback callback, const std::shared_ptr<XalContext>& context,
                                XAsyncCompletionRoutine* routine) {
    auto* call = new CallContext<Callback>{std::move(callback), context};
    call->block.queue = context->queue();
    // The block's context pointer is the way back: the completion routine casts it to CallContext
    // with the same callback type. A routine paired with another callback type would read the
    // object wrongly.
    call->block.context = call;
    call->block.callback = routine;
    return call;
}

// Lets go of the XAL context before the callback runs: whoever learns the
// outcome may release the last other holder right away, and the context must
// then be gone with it, not linger on the worker.
template <typename Callback>
void invoke(CallContext<Callback>& call, auto&&... values) {
    call.context.reset();
    if (call.callback) {
        call.callback(std::forward<decltype(values)>(values)...);
    }
}

// Reports a call XAL refused to start, on the caller's thread.
template <typename Callback, typename... Empty>
void startOrFail(CallContext<Callback>* call, HRESULT started, Empty&&... empty) {
    // After a successful start the worker may already have run the callback and deleted the call,
    // so nothing in it may be touched here.
    if (started >= 0) {
        return;
    }
    if (call->callback) {
        call->callback(XalApi::toXalStatus(started), std::forward<Empty>(empty)...);
    }
    delete call;
}

// The two ways to add a user differ only in their result function, which is therefore a template
// argument. The unique_ptr frees the call when the routine ends, after the callback has run.
template <HRESULT (*Result)(XAsyncBlock*, XalUserHandle*)>
void onUserAdded(XAsyncBlock* block) {
    std::unique_ptr<CallContext<XalApi::UserCallback>> call(
        static_cast<CallContext<XalApi::UserCallback>*>(block->context));
    XalUserHandle user = nullptr;
    HRESULT result = Result(block, &user);
    invoke(*call, XalApi::toXalStatus(result), user);
}

void onSignedOut(XAsyncBlock* block) {
    std::unique_ptr<CallContext<XalApi::StatusCallback>> call(
        static_cast<CallContext<XalApi::StatusCallback>*>(block->context));
    HRESULT result = XalSignOutUserResult(block);
    // Only a successful sign-out uses up the handle. On failure it stays open and still belongs to
    // the caller, who may try again.
    if (result >= 0) {
        XalUserCloseHandle(call->user);
    }
    invoke(*call, XalApi::toXalStatus(result));
}

void onToken(XAsyncBlock* block) {
    std::unique_ptr<CallContext<XalApi::TokenCallback>> call(
        static_cast<CallContext<XalApi::TokenCallback>*>(block->context));
    std::string token;
    std::size_t size = 0;
    HRESULT result = XalUserGetTokenAndSignatureSilentlyResultSize(block, &size);
    if (result >= 0) {
        // The size comes first, then the data, which XAL places in this buffer. The token has to
        // be copied out before the buffer goes at the end of the block.
        std::vector<std::uint8_t> buffer(size);
        XalUserGetTokenAndSignatureData* data = nullptr;
        result = XalUserGetTokenAndSignatureSilentlyResult(block, buffer.size(), buffer.data(),
                                                           &data, nullptr);
        if (result >= 0 && data != nullptr && data->tokenSize > 0) {
            // The size is taken to include the closing zero, so a tokenSize of 5 copies 4
            // characters. The check for more than 0 keeps the subtraction from wrapping around.
            token.assign(data->token, data->tokenSize - 1);
        }
    }
    invoke(*call, XalApi::toXalStatus(result), std::move(token));
}

void onGamerPicture(XAsyncBlock* block) {
    std::unique_ptr<CallContext<XalApi::PictureCallback>> call(
        static_cast<CallContext<XalApi::PictureCallback>*>(block->context));
    std::vector<std::uint8_t> picture;
    std::size_t size = 0;
    HRESULT result = XalUserGetGamerPictureResultSize(block, &size);
    if (result >= 0) {
        picture.resize(size);
        result = XalUserGetGamerPictureResult(block, picture.size(), picture.data());
        if (result < 0) {
            // Drops the zero-filled bytes from the resize, so a failed call delivers an empty
            // picture.
            picture.clear();
        }
    }
    invoke(*call, XalApi::toXalStatus(result), std::move(picture));
}

}  // namespace

XalApi::XalApi(vantor::filesystem::base_filesystem& filesystem,
               vantor::filesystem::path contextFolder, XalWebViewFactory webViewFactory,
               std::function<void()> clearCookies, XalSettings settings)
    : xalContext(std::make_shared<XalContext>(filesystem, std::move(contextFolder),
                                              std::move(webViewFactory), std::move(clearCookies),
                                              std::move(settings))) {}

// Maps two runs of XAL codes onto consecutive status values: 0x89235100 to 0x8923510A become 2 to
// 12, and 0x8923510C to 0x89235113 become 13 to 20. For example, 0x8923510E is 2 past the second
// start and gives 15. The gap at 0x8923510B and all other non-zero codes give Failed. The order of
// XalStatus must match this arithmetic.
XalStatus XalApi::toXalStatus(HRESULT result) {
    if (result == 0) {
        return XalStatus::Ok;
    }
    auto code = static_cast<std::uint32_t>(result);
    if (code >= 0x89235100u && code <= 0x8923510Au) {
        return static_cast<XalStatus>(code - 0x89235100u + 2);
    }
    if (code >= 0x8923510Cu && code <= 0x89235113u) {
        return static_cast<XalStatus>(code - 0x8923510Cu + 13);
    }
    return XalStatus::Failed;
}

void XalApi::tryAddDefaultUserSilentlyAsync(UserCallback callback) {
    auto* call =
        makeCall(std::move(callback), xalContext, onUserAdded<XalTryAddDefaultUserSilentlyResult>);
    startOrFail(call, XalTryAddDefaultUserSilentlyAsync(0, &call->block), nullptr);
}

void XalApi::addUserWithUiAsync(UserCallback callback) {
    auto* call = makeCall(std::move(callback), xalContext, onUserAdded<XalAddUserWithUiResult>);
    startOrFail(call, XalAddUserWithUiAsync(0, &call->block), nullptr);
}

void XalApi::signOutUserAsync(XalUserHandle user, StatusCallback callback) {
    auto* call = makeCall(std::move(callback), xalContext, onSignedOut);
    // Set before the start, since the completion may run on the worker before XalSignOutUserAsync
    // returns here.
    call->user = user;
    startOrFail(call, XalSignOutUserAsync(user, &call->block));
}

void XalApi::getTokenAndSignatureAsync(XalUserHandle user, const std::string& url,
                                       bool forceRefresh, TokenCallback callback) {
    auto* call = makeCall(std::move(callback), xalContext, onToken);
    XalHttpHeader keepAlive{"Connection", "Keep-Alive"};
    XalUserGetTokenAndSignatureArgs args{};
    args.method = "GET";
    args.url = url.c_str();
    args.headerCount = 1;
    args.headers = &keepAlive;
    args.bodySize = 0;
    args.body = nullptr;
    args.forceRefresh = forceRefresh;
    args.allUsers = false;
    startOrFail(call, XalUserGetTokenAndSignatureSilentlyAsync(user, &args, &call->block),
                std::string());
}

void XalApi::getGamerPictureAsync(XalUserHandle user, XalGamerPictureSize size,
                                  PictureCallback callback) {
    auto* call = makeCall(std::move(callback), xalContext, onGamerPicture);
    startOrFail(call, XalUserGetGamerPictureAsync(user, size, &call->block),
                std::vector<std::uint8_t>());
}

XalStatus XalApi::getGamertag(XalUserHandle user, XalGamertagComponent component,
                              std::string& out) {
    std::size_t size = 0;
    HRESULT result = XalUserGetGamertagSize(user, component, &size);
    std::vector<char> buffer(size, '\0');
    if (result >= 0) {
        result = XalUserGetGamertag(user, component, buffer.size(), buffer.data(), nullptr);
    }
    // The text is read up to its closing zero, dropping unused buffer space. The result is checked
    // first because after a failed size query the buffer may be empty, with no zero to stop at.
    out = result >= 0 ? std::string(buffer.data()) : std::string();
    return toXalStatus(result);
}

XalStatus XalApi::getUserId(XalUserHandle user, std::string& out) {
    std::uint64_t id = 0;
    HRESULT result = XalUserGetId(user, &id);
    // Written on failure too, when it is normally "0", so the status must be checked before the id
    // is used.
    out = std::to_string(id);
    return toXalStatus(result);
}

XalStatus XalApi::getUserState(XalUserHandle user, bool& signedIn) {
    if (user == nullptr) {
        signedIn = false;
        return XalStatus::Ok;
    }
    XalUserState state = XalUserState::SignedOut;
    HRESULT result = XalUserGetState(user, &state);
    // A failed query reports false along with its error status, so the flag alone can't tell
    // signed out from unknown.
    signedIn = result >= 0 && state == XalUserState::SignedIn;
    return toXalStatus(result);
}

}  // namespace io
