/*
 * Runs XAL on a task queue that nothing dispatches but a thread of its own, and serves what XAL
 * asks of the platform: stored keys, sign-in pages, cookie removal and HTTP calls. The static
 * hooks get the context back as a raw pointer; storage is answered on the spot, pages and HTTP
 * calls later from other threads. A page goes from _showUrl through the window's delegate to
 * complete(), which takes the operation out under a lock so that it is answered once. An HTTP call
 * becomes a NetRequest whose handler fills in the response and completes the async block last. The
 * order is fixed: queue, worker, hooks, XalInitialize, and at the end cleanup, stop signal, end of
 * the worker, closing of the queue.
 */
#include "launcher/core/io/xal/XalContext.h"

#include <chrono>
#include <future>
#include <string_view>
#include <system_error>

#include "common/src/net/NetHandler.h"
#include "common/src/net/NetRequest.h"
#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/StringUtils.h"
#include "common/src/utils/threadpool/ThreadName.h"
#include "launcher/core/io/xal/OwnerOnlyFile.h"

namespace io {

using vantor::filesystem::path;
using vantor::net::NetHandler;
using vantor::net::NetRequest;

// Held by shared pointer from both the context and workerLoop, so the async block that XAL writes
// to stays valid even when the context is gone before the cleanup ends.
struct XalContext::CleanupState {
    XAsyncBlock block{};
    std::promise<void> stopSignal;
    // Must stay declared after stopSignal: members are initialised in that order, and this one
    // takes the promise's future.
    std::shared_future<void> stopped = stopSignal.get_future().share();
    std::once_flag fulfilled;
    // Set when the context went away on the worker, which then closes the
    // queue itself once XAL's cleanup is over.
    std::atomic<bool> closeQueueOnExit{false};

    // May be reached from the destructor, onCleanupDone or fulfilStop; the once_flag is needed
    // because a second set_value on a promise throws.
    void stop() {
        std::call_once(fulfilled, [this] { stopSignal.set_value(); });
    }
};

namespace {

// Passed unchanged to XalInitialize.
constexpr std::uint32_t kInitFlags = 0x81000000;
// The low 16 bits carry the HTTP status: 0x190 is 400 here, and 0x198 is 408 in the next constant.
constexpr HRESULT kHttpBadRequest = static_cast<HRESULT>(0x80190190);
constexpr HRESULT kHttpRequestTimeout = static_cast<HRESULT>(0x80190198);

// Takes the state by value, as a reference into the context would dangle once the context is
// destroyed on this thread. Stop is looked at only between passes, so a pass that has begun still
// drains both ports.
void workerLoop(XTaskQueueHandle queue, std::shared_ptr<XalContext::CleanupState> state) {
    threadpool::setCurrentThreadName("Xal-queue-worker");
    for (;;) {
        if (state->stopped.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
            break;
        }
        // Work goes first, so completions it queues run in the same pass. Work queued by a
        // completion waits for the next pass, up to about 100 ms later.
        while (XTaskQueueDispatch(queue, XTaskQueuePort::Work, 0)) {
        }
        while (XTaskQueueDispatch(queue, XTaskQueuePort::Completion, 0)) {
        }
        // The pause between passes ends early once the worker is to stop.
        state->stopped.wait_for(std::chrono::milliseconds(100));
    }
    // Set only when the destructor ran on this very thread. Otherwise the destructor closes the
    // queue after the join, so the handle is closed once either way.
    if (state->closeQueueOnExit) {
        XTaskQueueCloseHandle(queue);
    }
}

void fulfilStop(void* context, bool) {
    static_cast<XalContext::CleanupState*>(context)->stop();
}

// Sends the stop through the work port rather than signalling at once, so that it takes its turn
// behind work already queued there. If the cleanup failed or the queue takes no more callbacks, it
// signals directly, since the destructor would otherwise wait in join() for good.
void onCleanupDone(XAsyncBlock* block) {
    auto* state = static_cast<XalContext::CleanupState*>(block->context);
    if (XAsyncGetStatus(block, false) >= 0 &&
        XTaskQueueSubmitCallback(block->queue, XTaskQueuePort::Work, state, fulfilStop) >= 0) {
        return;
    }
    state->stop();
}

// Carries one XAL HTTP call over the net queue and hands the answer back.
class LibHTTPHandler : public NetHandler {
public:
    LibHTTPHandler(HCCallHandle call, XAsyncBlock* asyncBlock)
        : call(call), asyncBlock(asyncBlock) {}

    // Translates the outcome of the request into the call's response. The result code tells
    // success, failure and abort apart, and the platform code tells a timeout (408) from another
    // failure (400).
    FinishAction finished(NetRequest& request) override {
        HCHttpCallResponseSetStatusCode(call, static_cast<std::uint32_t>(request.result.httpCode));
        switch (request.result.state) {
            case NetRequest::State::New:
                HCHttpCallResponseSetNetworkErrorCode(call, E_FAIL, 0);
                break;
            case NetRequest::State::Succeeded:
                HCHttpCallResponseSetNetworkErrorCode(call, S_OK, 0);
                break;
            case NetRequest::State::Failed:
                HCHttpCallResponseSetNetworkErrorCode(call, E_FAIL, kHttpBadRequest);
                break;
            case NetRequest::State::TimedOut:
                HCHttpCallResponseSetNetworkErrorCode(call, E_FAIL, kHttpRequestTimeout);
                break;
            case NetRequest::State::Aborted:
                HCHttpCallResponseSetNetworkErrorCode(call, E_ABORT, 0);
                break;
        }
        for (const auto& [name, value] : request.result.responseHeaders) {
            // The trimmed temporary lives until the end of this statement, which is enough because
            // HCHttpCallResponseSetHeader copies both texts.
            HCHttpCallResponseSetHeader(call, name.c_str(), utils::trim(value).c_str());
        }
        // Has to come last: the response may be written only until the block is completed. The
        // status is S_OK even for a failed request, whose failure is in the network error code.
        XAsyncComplete(asyncBlock, S_OK, 0);
        // XAL retries on its own terms.
        return FinishAction::Finalize;
    }

    // Passes each chunk on as it arrives; returns 0 when the call took it and 1 when it was
    // refused.
    int write(NetRequest&, const char* data, std::size_t size) override {
        body.append(data, size);
        return HCHttpCallResponseAppendResponseBodyBytes(
                   call, reinterpret_cast<const std::uint8_t*>(data), size) >= 0
                   ? 0
                   : 1;
    }

private:
    HCCallHandle call;
    XAsyncBlock* asyncBlock;
    std::string body;
};

// Compares exactly, so "GET" matches and "get" does not. Without a match, method keeps its old
// value and only the return value tells.
bool methodFromText(std::string_view text, NetRequest::Method& method) {
    static const std::pair<std::string_view, NetRequest::Method> methods[] = {
        {"GET", NetRequest::Method::Get},
        {"POST", NetRequest::Method::Post},
        {"PUT", NetRequest::Method::Put},
        {"DELETE", NetRequest::Method::Delete}};
    for (const auto& [name, value] : methods) {
        if (text == name) {
            method = value;
            return true;
        }
    }
    return false;
}

// Replaces the first "Generic" only, seven characters long: "Xal/Generic" becomes "Xal/Win32". An
// agent without that word comes back unchanged.
std::string win32UserAgent(std::string agent) {
    auto generic = agent.find("Generic");
    if (generic != std::string::npos) {
        agent.replace(generic, 7, "Win32");
    }
    return agent;
}

// The operation of one sign-in page, completed once from the browser's UI thread.
class XalDelegateImpl : public client::XalDelegate {
public:
    XalDelegateImpl(std::shared_ptr<XalContext> context, XalPlatformOperation operation,
                    std::string finalUrl)
        : operation(operation), finalUrl(std::move(finalUrl)), context(std::move(context)) {}

    bool navigated(const std::string& url) override {
        std::lock_guard<std::mutex> guard(lock);
        if (operation == nullptr) {
            return true;
        }
        if (url.find(finalUrl) == 0) {
            // Keeps the whole address reached, with its query, because completed() hands this one
            // to XAL.
            finalUrl = url;
            return true;
        }
        return false;
    }
    void completed() override { complete(XalPlatformOperationResult::Success, true); }
    void canceled() override { complete(XalPlatformOperationResult::Canceled, false); }
    void failed() override { complete(XalPlatformOperationResult::Failure, false); }

private:
    // Common end of the three outcomes. Whichever call comes first swaps the operation out and
    // later ones find null and return, so a cancel after a completion does nothing.
    void complete(XalPlatformOperationResult result, bool withUrl) {
        XalPlatformOperation pending = nullptr;
        std::shared_ptr<XalContext> owner;
        std::string url;
        {
            std::lock_guard<std::mutex> guard(lock);
            std::swap(pending, operation);
            url = finalUrl;
            owner = context;
        }
        if (pending == nullptr) {
            return;
        }
        // Called with the delegate's lock free, as it takes the context's lock and may release the
        // window. It needs the operation as its key, so it runs before XAL is told that the
        // operation is over.
        owner->removeWebView(pending);
        {
            // A closed window keeps the context no longer: the call waiting for
            // this page holds it, so its end never falls on the UI thread.
            std::lock_guard<std::mutex> guard(lock);
            context.reset();
        }
        // The local reference goes before XAL is answered: the answer lets the waiting call go on
        // and drop its own, and this one must not be the last left. From here on only local values
        // are used.
        owner.reset();
        XalPlatformWebShowUrlComplete(pending, result, withUrl ? url.c_str() : nullptr);
    }

    std::mutex lock;
    XalPlatformOperation operation;
    std::string finalUrl;
    std::shared_ptr<XalContext> context;
};

}  // namespace

XalContext::XalContext(vantor::filesystem::base_filesystem& filesystem, path contextFolder,
                       XalWebViewFactory webViewFactory, std::function<void()> clearCookies,
                       XalSettings settings)
    : netQueue(vantor::net::NetQueue::create(settings.netQueue)),
      filesystem(filesystem),
      contextFolder(std::move(contextFolder)),
      webViewFactory(std::move(webViewFactory)),
      clearCookies(std::move(clearCookies)),
      cleanup(std::make_shared<CleanupState>()) {
    // With both ports manual, no callback runs until the worker dispatches it.
    XTaskQueueCreate(XTaskQueueDispatchMode::Manual, XTaskQueueDispatchMode::Manual, &taskQueue);
    // The worker gets copies of the handle and of the state pointer, so both must exist before it
    // starts.
    worker = std::thread(workerLoop, taskQueue, cleanup);

    XalPlatformStorageEventHandlers storage{onStorageWrite, onStorageRead, onStorageClear, this};
    XalPlatformStorageSetEventHandlers(taskQueue, &storage);
    XalPlatformWebSetEventHandler(taskQueue, this, onShowUrl);
    // Has to precede XalInitialize, as the perform function is refused while the library is
    // initialised.
    HCSetHttpCallPerformFunction(performHttpCall, this);

    XalInitArgs args{};
    args.clientId = settings.clientId.c_str();
    args.titleId = settings.titleId;
    args.sandbox = "";
    args.disableDiagnosticTelemetry = false;
    args.correlationVector = nullptr;
    args.flags = kInitFlags;
    args.consentCount = 0;
    args.consents = nullptr;
    args.redirectUri = "";
    args.identityServiceAddress = settings.identityServiceAddress.c_str();
    // A XAL that did not start fails its later calls with codes of its own.
    XalInitialize(&args, taskQueue);
}

// Waits for XAL's cleanup, except on the worker itself, where waiting would block the thread that
// has to dispatch that cleanup.
XalContext::~XalContext() {
    // A reference of its own, so that the block outlives the member.
    auto state = cleanup;
    state->block = XAsyncBlock{taskQueue, state.get(), onCleanupDone, {}};
    if (XalCleanupAsync(&state->block) < 0) {
        // A cleanup that did not start calls no onCleanupDone, so the stop has to come from here.
        state->stop();
    }
    // A thread cannot join itself. The worker is detached instead and leaves its loop later; it
    // cannot read the flag too early, because it is the thread running this destructor.
    if (worker.get_id() == std::this_thread::get_id()) {
        state->closeQueueOnExit = true;
        worker.detach();
    } else {
        // The worker dispatches the queue until it ends, so the handle is closed only after the
        // join.
        worker.join();
        XTaskQueueCloseHandle(taskQueue);
    }
    std::lock_guard<std::mutex> guard(webViewsLock);
    webViews.clear();
}

void XalContext::removeWebView(XalPlatformOperation operation) {
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the lock is
    // free by the time the window is released. An unknown operation changes nothing.
    std::shared_ptr<client::XalWebView> removed;
    std::lock_guard<std::mutex> guard(webViewsLock);
    for (auto entry = webViews.begin(); entry != webViews.end(); ++entry) {
        if (entry->first == operation) {
            // The window may be released outside the lock only.
            removed = std::move(entry->second);
            webViews.erase(entry);
            break;
        }
    }
}

// Accepts a key only as a plain file name: "user.token" gives a file in the context folder, while
// "a/b", "C:x", "..", an empty and a null key are refused. "a..b" is refused too, as two dots in a
// row are enough. On refusal, out is left as it was.
bool XalContext::storagePath(const char* key, path& out) const {
    std::string_view name = key == nullptr ? std::string_view() : std::string_view(key);
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    out = contextFolder / path(std::string(name));
    return true;
}

bool XalContext::writeStorageFile(const path& target, const void* data, std::size_t size) {
    // The secret never stands in a file that others may read, nor in a half-written one.
    vantor::filesystem::atomic_file out(filesystem, target);
    std::error_code ec;
    // The chain stops at the first failure: no data is written before the file is restricted to
    // its owner, and nothing is committed after a failed write.
    return out.open(ec) && restrictToOwner(out.handle()) && out.write(data, size, ec) &&
           out.commit(ec);
}

void XalContext::onStorageWrite(void* context, std::uint32_t, XalPlatformOperation operation,
                                const char* key, std::size_t dataSize, const void* data) {
    auto* self = static_cast<XalContext*>(context);
    path file;
    bool ok = self->storagePath(key, file) && self->writeStorageFile(file, data, dataSize);
    XalPlatformStorageWriteComplete(
        operation, ok ? XalPlatformOperationResult::Success : XalPlatformOperationResult::Failure);
}

// Answers Success only for a file read in full. A refused key or a file that cannot be opened ends
// as Failure with no data.
void XalContext::onStorageRead(void* context, std::uint32_t, XalPlatformOperation operation,
                               const char* key) {
    auto* self = static_cast<XalContext*>(context);
    path file;
    std::string bytes;
    bool ok = false;
    std::error_code ec;
    if (self->storagePath(key, file)) {
        auto handle = self->filesystem.open_file(file, "rb", ec);
        if (handle != nullptr) {
            std::uint64_t size = self->filesystem.file_size(file, ec);
            // A file that changed between the two calls is refused: with 100 bytes reported and 60
            // read, the answer is Failure.
            ok = size != vantor::filesystem::unknown_file_size &&
                 self->filesystem.read_file(handle, bytes, static_cast<std::size_t>(size), ec) &&
                 bytes.size() == size;
            // The close stands first in the condition so that it also happens after a failed read;
            // a failed close makes the whole read fail.
            ok = self->filesystem.close_file(handle, ec) && ok;
        }
    }
    if (ok) {
        XalPlatformStorageReadComplete(operation, XalPlatformOperationResult::Success, bytes.size(),
                                       bytes.data());
    } else {
        XalPlatformStorageReadComplete(operation, XalPlatformOperationResult::Failure, 0, nullptr);
    }
}

void XalContext::onStorageClear(void* context, std::uint32_t, XalPlatformOperation operation,
                                const char* key) {
    auto* self = static_cast<XalContext*>(context);
    path file;
    std::error_code ec;
    auto result = XalPlatformOperationResult::Failure;
    if (self->storagePath(key, file)) {
        bool there = self->filesystem.exists(file, ec);
        // A key without a file counts as cleared. If the existence check itself failed, nothing is
        // removed and the answer is Failure.
        if (!ec && (!there || self->filesystem.remove_file(file, ec))) {
            result = XalPlatformOperationResult::Success;
        }
    }
    XalPlatformStorageClearComplete(operation, result);
}

void XalContext::onShowUrl(void* context, std::uint32_t, XalPlatformOperation operation,
                           const char* startUrl, const char* finalUrl, XalShowUrlType showUrlType) {
    auto* self = static_cast<XalContext*>(context);
    // Cookie removal opens no window and is answered before the hook returns, whether or not there
    // is a clearCookies function.
    if (showUrlType == XalShowUrlType::CookieRemoval) {
        if (self->clearCookies) {
            self->clearCookies();
        }
        XalPlatformWebShowUrlComplete(operation, XalPlatformOperationResult::Success, finalUrl);
        return;
    }
    // Null addresses become empty texts, since a std::string cannot be built from a null pointer.
    self->_showUrl(operation, startUrl == nullptr ? "" : startUrl,
                   finalUrl == nullptr ? "" : finalUrl);
}

void XalContext::_showUrl(XalPlatformOperation operation, const std::string& startUrl,
                          const std::string& finalUrl) {
    std::shared_ptr<client::XalWebView> window;
    // Calling an empty std::function would throw; a missing factory instead ends like one that
    // returned no window.
    if (webViewFactory) {
        window = webViewFactory(startUrl);
    }
    if (window == nullptr) {
        XalPlatformWebShowUrlComplete(operation, XalPlatformOperationResult::Failure, nullptr);
        LOG_ERROR(xboxlive) << "XalWebViewFactory error: failed to create web view";
        return;
    }
    {
        std::lock_guard<std::mutex> guard(webViewsLock);
        webViews.emplace_back(operation, window);
    }
    // Attached only after the window is in the list: the delegate may be called from the UI thread
    // at once, and removeWebView must find the entry. From here context, window and delegate hold
    // one another until complete() takes the entry out and drops the context.
    window->setDelegate(std::make_shared<XalDelegateImpl>(shared_from_this(), operation, finalUrl));
}

// Copies the call into a NetRequest and leaves the answer to LibHTTPHandler. Calls that cannot be
// sent are completed here, with the failure in the network error code and S_OK on the block.
void XalContext::performHttpCall(HCCallHandle call, XAsyncBlock* asyncBlock, void* context,
                                 HCPerformEnv) {
    auto* self = static_cast<XalContext*>(context);
    const char* methodText = nullptr;
    const char* url = nullptr;
    if (HCHttpCallRequestGetUrl(call, &methodText, &url) < 0) {
        HCHttpCallResponseSetNetworkErrorCode(call, E_FAIL, 0);
        XAsyncComplete(asyncBlock, S_OK, 0);
        return;
    }
    NetRequest::Method method = NetRequest::Method::Get;
    if (!methodFromText(methodText, method)) {
        // Sent as another method it would do something else than XAL asked.
        LOG_WARNING(xboxlive) << "XAL HTTP call with an unsupported method: " << methodText;
        HCHttpCallResponseSetNetworkErrorCode(call, E_FAIL, 0);
        XAsyncComplete(asyncBlock, S_OK, 0);
        return;
    }
    auto request = std::make_shared<NetRequest>(url);
    request->method = method;
    request->setHandler(std::make_shared<LibHTTPHandler>(call, asyncBlock));

    const std::uint8_t* body = nullptr;
    std::uint32_t bodySize = 0;
    if (HCHttpCallRequestGetRequestBodyBytes(call, &body, &bodySize) >= 0) {
        request->body.assign(reinterpret_cast<const char*>(body), bodySize);
    }
    std::uint32_t headerCount = 0;
    HCHttpCallRequestGetNumHeaders(call, &headerCount);
    // Content-Type and User-Agent have places of their own in the request, and Connection is left
    // out, as it concerns a single connection and not the message.
    for (std::uint32_t index = 0; index < headerCount; ++index) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (HCHttpCallRequestGetHeaderAtIndex(call, index, &name, &value) < 0) {
            continue;
        }
        std::string_view headerName(name);
        if (headerName == "Content-Type") {
            request->setContentType(value);
        } else if (headerName == "Connection") {
            continue;
        } else if (headerName == "User-Agent") {
            request->userAgent = win32UserAgent(value);
        } else {
            request->setHeader(name, value);
        }
    }
    // Seconds become milliseconds, so the default of 30 gives 30000; it stays in force if the call
    // yields no timeout.
    std::uint32_t timeoutSeconds = 30;
    HCHttpCallRequestGetTimeout(call, &timeoutSeconds);
    request->timeoutMs = static_cast<std::int32_t>(timeoutSeconds * 1000);
    // Comes last because the answer may arrive on another thread from now on; handler, body and
    // headers have to be in place.
    self->netQueue->enqueue(request);
}

}  // namespace io

namespace client {

XalDelegate::~XalDelegate() = default;
XalWebView::~XalWebView() = default;

// Replaces any earlier delegate.
void XalWebView::setDelegate(std::shared_ptr<XalDelegate> newDelegate) {
    {
        std::lock_guard<std::mutex> guard(delegateLock);
        delegate = std::move(newDelegate);
    }
    // Called with the lock released, so an override may start the page and report through
    // navigated(), which takes the same non-recursive lock.
    delegateAttached();
}

// Returns a shared copy, so callers use the delegate without the lock and keep it alive meanwhile.
std::shared_ptr<XalDelegate> XalWebView::currentDelegate() {
    std::lock_guard<std::mutex> guard(delegateLock);
    if (delegate == nullptr) {
        LOG_ERROR(xboxlive) << "XalWebView error: delegate has not been initialized!";
    }
    return delegate;
}

bool XalWebView::navigated(const std::string& url) {
    auto current = currentDelegate();
    return current == nullptr || current->navigated(url);
}

void XalWebView::completed() {
    // Completing drops the window from the context's list, which may release it; the local
    // reference keeps the delegate alive until its call returns. Without a delegate only the error
    // is logged.
    if (auto current = currentDelegate()) {
        current->completed();
    }
}

void XalWebView::canceled() {
    if (auto current = currentDelegate()) {
        current->canceled();
    }
}

}  // namespace client
