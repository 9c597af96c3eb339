/*
 * Keeps the sign-in library's one set of shared state and runs each user call as a chain of steps
 * on the task queue. A call enters through start, which registers it and posts its first step;
 * steps then use the storage, web or HTTP helpers with a continuation, and the chain ends in
 * finish. Storage and browser answers come back through completePlatformOperation, HTTP answers
 * through the completion routine of the HTTP call's own block. The finished flag, guarded by
 * lock_, settles the race between finish and cleanup, so a call completes once. Hooks must be
 * installed before initialize, and cleanup removes them.
 */
#include "launcher/core/io/xal/platform/Runtime.h"

#include <utility>

#include "launcher/core/io/xal/platform/IdentityProtocol.h"
#include "launcher/core/io/xal/platform/UserObject.h"

namespace xalplatform {

namespace {

// Building a std::string from a null pointer is undefined behaviour; mapping null to empty lets
// initialize cover both cases with one empty() test.
std::string textOrEmpty(const char* text) {
    return text == nullptr ? std::string() : text;
}

// Paths such as "/token" are appended to the result, so an address ending in "//" loses both
// slashes and the joined address has one.
std::string withoutTrailingSlash(std::string address) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

// Holds a performed call until its block's completion routine has run.
struct PerformedCall {
    // The call contains the block, and the block's context points back to this object, so the two
    // keep each other alive while the request runs. The cycle ends when the completion routine
    // deletes this object, which is why a perform function has to complete its block.
    std::shared_ptr<HCCallObject> call;
    std::function<void(const HttpAnswer&)> next;
};

void onHttpCallCompleted(XAsyncBlock* block) {
    std::unique_ptr<PerformedCall> performed(static_cast<PerformedCall*>(block->context));
    HttpAnswer answer;
    // Asks without waiting. A failure here makes HttpAnswer::answered() false, whatever status
    // code was recorded.
    answer.completion = XAsyncGetStatus(block, false);
    {
        // The answer is copied under the call's lock, which is released before next runs, because
        // next may start further steps.
        std::lock_guard<std::mutex> guard(performed->call->lock);
        answer.networkError = performed->call->networkError;
        answer.statusCode = performed->call->statusCode;
        answer.headers = performed->call->responseHeaders;
        answer.body = performed->call->responseBody;
    }
    auto next = std::move(performed->next);
    next(answer);
}

}  // namespace

Runtime& Runtime::instance() {
    static Runtime runtime;
    return runtime;
}

HRESULT Runtime::initialize(const XalInitArgs* args, XTaskQueueHandle queue) {
    auto queueObject = queueOf(queue);
    std::lock_guard<std::mutex> guard(lock_);
    // Tested before the arguments, so a second initialize gets this result even with bad
    // arguments. The members are assigned after both checks, so a refused call changes nothing.
    if (initialized_) {
        return E_XAL_ALREADYINITIALIZED;
    }
    if (args == nullptr || queueObject == nullptr || textOrEmpty(args->clientId).empty() ||
        textOrEmpty(args->identityServiceAddress).empty()) {
        return E_INVALIDARG;
    }
    initialized_ = true;
    queue_ = std::move(queueObject);
    clientId_ = args->clientId;
    serviceAddress_ = withoutTrailingSlash(args->identityServiceAddress);
    redirectUri_ = textOrEmpty(args->redirectUri);
    // A null or empty redirect address gives the service address, already stripped of its slashes,
    // followed by "/signin/done".
    if (redirectUri_.empty()) {
        redirectUri_ = serviceAddress_ + std::string(identity::kDefaultRedirectPath);
    }
    return S_OK;
}

HRESULT Runtime::cleanup(XAsyncBlock* block) {
    if (block == nullptr) {
        return E_INVALIDARG;
    }
    // Holds the operations once they have left inFlight_, so that their blocks can still be
    // completed after the lock is released.
    std::set<OperationPtr> aborted;
    XalUserObject* user = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!initialized_) {
            return E_XAL_NOTINITIALIZED;
        }
        // Has to come before queue_ is reset, since the cleanup block is begun on that queue. If
        // the block is refused, the library stays initialised.
        if (!beginAsync(block, queue_)) {
            return E_INVALIDARG;
        }
        initialized_ = false;
        queue_.reset();
        storage_ = {};
        webContext_ = nullptr;
        webHandler_ = nullptr;
        performFunction_ = nullptr;
        performContext_ = nullptr;
        // A late completion from the application now finds no entry and gets E_INVALIDARG. The
        // handle counter is not reset, so a handle from before this cleanup does not match one
        // given out after a new initialize.
        platformOperations_.clear();
        aborted.swap(inFlight_);
        // Set under the lock, so a finish arriving later returns at once and steps already queued
        // are skipped when their turn comes.
        for (const auto& op : aborted) {
            op->finished = true;
        }
        std::swap(user, currentUser_);
    }
    for (const auto& op : aborted) {
        completeAsync(op->block, E_ABORT);
    }
    if (user != nullptr) {
        XalUserCloseHandle(user);
    }
    completeAsync(block, S_OK);
    return S_OK;
}

HRESULT Runtime::setStorageHandlers(const XalPlatformStorageEventHandlers* handlers) {
    std::lock_guard<std::mutex> guard(lock_);
    // The hooks can change only while the library is not initialised, so they stay the same for
    // all calls of one run. Null handlers mean that none are installed.
    if (initialized_) {
        return E_XAL_ALREADYINITIALIZED;
    }
    storage_ = handlers == nullptr ? XalPlatformStorageEventHandlers{} : *handlers;
    return S_OK;
}

HRESULT Runtime::setWebHandler(void* context, XalPlatformWebShowUrlEventHandler* handler) {
    std::lock_guard<std::mutex> guard(lock_);
    if (initialized_) {
        return E_XAL_ALREADYINITIALIZED;
    }
    webContext_ = context;
    webHandler_ = handler;
    return S_OK;
}

HRESULT Runtime::setPerformFunction(HCCallPerformFunction* function, void* context) {
    std::lock_guard<std::mutex> guard(lock_);
    if (initialized_) {
        return E_XAL_ALREADYINITIALIZED;
    }
    performFunction_ = function;
    performContext_ = context;
    return S_OK;
}

Operation::~Operation() {
    // Released here and not in finish, because steps still queued after the completion may hold
    // the operation and its user pointer.
    if (user != nullptr) {
        XalUserCloseHandle(user);
    }
}

HRESULT Runtime::start(XAsyncBlock* block, std::function<void(const OperationPtr&)> firstStep,
                       XalUserObject* user) {
    if (block == nullptr) {
        return E_INVALIDARG;
    }
    auto op = std::make_shared<Operation>();
    op->block = block;
    {
        // The check, beginAsync and the insertion share one lock: either cleanup came first and
        // start fails, or cleanup finds this call in inFlight_ and aborts it.
        std::lock_guard<std::mutex> guard(lock_);
        if (!initialized_) {
            return E_XAL_NOTINITIALIZED;
        }
        if (!beginAsync(block, queue_)) {
            return E_INVALIDARG;
        }
        inFlight_.insert(op);
    }
    // Taken after the early returns, so a refused call holds no reference, and before post, since
    // the first step may run on another thread at once and read op->user.
    if (user != nullptr) {
        op->user = retainUser(user);
    }
    post(op, [op, firstStep = std::move(firstStep)] { firstStep(op); });
    return S_OK;
}

void Runtime::finish(const OperationPtr& op, HRESULT status,
                     const std::function<void(AsyncCall&)>& fill) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The first caller to set the flag completes the block. A later one returns here and its
        // fill is not called.
        if (op->finished) {
            return;
        }
        op->finished = true;
        inFlight_.erase(op);
    }
    completeAsync(op->block, status, fill);
}

bool Runtime::finished(const OperationPtr& op) {
    std::lock_guard<std::mutex> guard(lock_);
    return op->finished;
}

void Runtime::post(const OperationPtr& op, std::function<void()> step) {
    std::shared_ptr<XTaskQueueObject> queue;
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue = queue_;
    }
    // Without a queue the library has been cleaned up. If cleanup already aborted this call,
    // finish does nothing.
    if (queue == nullptr) {
        finish(op, E_ABORT);
        return;
    }
    // The call may end between queueing and running, so the flag is read again when the step's
    // turn comes.
    queue->submit(XTaskQueuePort::Work, [this, op, step = std::move(step)](bool canceled) {
        if (canceled) {
            finish(op, E_ABORT);
        } else if (!finished(op)) {
            step();
        }
    });
}

XalPlatformOperation Runtime::newPlatformOperation(const OperationPtr& op,
                                                   PlatformContinuation next) {
    std::lock_guard<std::mutex> guard(lock_);
    // The handle is a number cast to a pointer type and is used as a map key, not dereferenced.
    // Counting starts at 1, so the first handle is not null.
    auto id = nextPlatformOperation_++;
    platformOperations_[id] = PendingPlatformOperation{op, std::move(next)};
    return reinterpret_cast<XalPlatformOperation>(id);
}

HRESULT Runtime::completePlatformOperation(XalPlatformOperation operation,
                                           XalPlatformOperationResult result, std::string data) {
    PendingPlatformOperation pending;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = platformOperations_.find(reinterpret_cast<std::uintptr_t>(operation));
        if (found == platformOperations_.end()) {
            return E_INVALIDARG;
        }
        // Taken out of the map under the lock, so completing the same handle twice gives
        // E_INVALIDARG the second time. The continuation is posted, so it does not run inside the
        // application's completing call.
        pending = std::move(found->second);
        platformOperations_.erase(found);
    }
    post(pending.op, [next = std::move(pending.next), result, data = std::move(data)]() mutable {
        next(result, std::move(data));
    });
    return S_OK;
}

void Runtime::callStorageHook(
    const OperationPtr& op,
    const std::function<void(const XalPlatformStorageEventHandlers&, XalPlatformOperation)>& hook,
    bool present(const XalPlatformStorageEventHandlers&), PlatformContinuation next) {
    XalPlatformStorageEventHandlers handlers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handlers = storage_;
    }
    // A missing hook is reported through the queue like a real answer, so next does not run inside
    // the caller's own step.
    if (!present(handlers)) {
        post(op, [next = std::move(next)] { next(XalPlatformOperationResult::Failure, {}); });
        return;
    }
    // The operation is registered before the hook is entered, so a hook may complete it before
    // returning.
    hook(handlers, newPlatformOperation(op, std::move(next)));
}

void Runtime::readStorage(const OperationPtr& op, const std::string& key,
                          std::function<void(bool, std::string)> next) {
    callStorageHook(
        op,
        [&key](const XalPlatformStorageEventHandlers& handlers, XalPlatformOperation operation) {
            // The key pointer belongs to the caller's string and is promised only for the duration
            // of the hook; a hook that works later needs its own copy. The same holds for the data
            // of writeStorage.
            handlers.read(handlers.context, 0, operation, key.c_str());
        },
        [](const XalPlatformStorageEventHandlers& handlers) { return handlers.read != nullptr; },
        [next = std::move(next)](XalPlatformOperationResult result, std::string data) {
            next(result == XalPlatformOperationResult::Success, std::move(data));
        });
}

void Runtime::writeStorage(const OperationPtr& op, const std::string& key, const std::string& data,
                           std::function<void(bool)> next) {
    callStorageHook(
        op,
        [&key, &data](const XalPlatformStorageEventHandlers& handlers,
                      XalPlatformOperation operation) {
            handlers.write(handlers.context, 0, operation, key.c_str(), data.size(), data.data());
        },
        [](const XalPlatformStorageEventHandlers& handlers) { return handlers.write != nullptr; },
        [next = std::move(next)](XalPlatformOperationResult result, std::string) {
            next(result == XalPlatformOperationResult::Success);
        });
}

void Runtime::clearStorage(const OperationPtr& op, const std::string& key,
                           std::function<void(bool)> next) {
    callStorageHook(
        op,
        [&key](const XalPlatformStorageEventHandlers& handlers, XalPlatformOperation operation) {
            handlers.clear(handlers.context, 0, operation, key.c_str());
        },
        [](const XalPlatformStorageEventHandlers& handlers) { return handlers.clear != nullptr; },
        [next = std::move(next)](XalPlatformOperationResult result, std::string) {
            next(result == XalPlatformOperationResult::Success);
        });
}

void Runtime::showUrl(const OperationPtr& op, const std::string& startUrl,
                      const std::string& finalUrl, XalShowUrlType type,
                      std::function<void(XalPlatformOperationResult, std::string)> next) {
    XalPlatformWebShowUrlEventHandler* handler = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = webHandler_;
        context = webContext_;
    }
    if (handler == nullptr) {
        post(op, [next = std::move(next)] { next(XalPlatformOperationResult::Failure, {}); });
        return;
    }
    auto operation = newPlatformOperation(op, std::move(next));
    handler(context, 0, operation, startUrl.c_str(), finalUrl.c_str(), type);
}

void Runtime::sendHttp(const OperationPtr& op, HttpCallPlan plan,
                       std::function<void(const HttpAnswer&)> next) {
    HCCallPerformFunction* perform = nullptr;
    void* context = nullptr;
    std::shared_ptr<XTaskQueueObject> queue;
    {
        std::lock_guard<std::mutex> guard(lock_);
        perform = performFunction_;
        context = performContext_;
        queue = queue_;
    }
    // The status code stays 0, so answered() is false and the flows treat this as a failed
    // request. If the queue is what is missing, post ends the call and next does not run.
    if (perform == nullptr || queue == nullptr) {
        post(op, [next = std::move(next)] {
            HttpAnswer answer;
            answer.completion = E_XAL_MISSINGPLATFORMEVENTHANDLER;
            next(answer);
        });
        return;
    }
    auto call = std::make_shared<HCCallObject>();
    call->method = std::move(plan.method);
    call->url = std::move(plan.url);
    call->headers = std::move(plan.headers);
    call->body = std::move(plan.body);
    call->block.queue = queue.get();
    call->block.callback = onHttpCallCompleted;
    // HTTP answers do not pass through post, so the check for a finished call is made here.
    // Capturing op keeps the operation and its user alive during the request.
    call->block.context =
        new PerformedCall{call, [this, op, next = std::move(next)](const HttpAnswer& answer) {
                              if (!finished(op)) {
                                  next(answer);
                              }
                          }};
    // Begun before perform is called, because perform may complete the block before it returns.
    beginAsync(&call->block, queue);
    perform(call.get(), &call->block, context, nullptr);
}

std::string Runtime::serviceAddress() {
    std::lock_guard<std::mutex> guard(lock_);
    return serviceAddress_;
}

std::string Runtime::clientId() {
    std::lock_guard<std::mutex> guard(lock_);
    return clientId_;
}

std::string Runtime::redirectUri() {
    std::lock_guard<std::mutex> guard(lock_);
    return redirectUri_;
}

XalUserObject* Runtime::currentUser() {
    std::lock_guard<std::mutex> guard(lock_);
    // The reference is added under the lock, so another thread cannot drop the library's hold
    // between reading the pointer and retaining it. The caller has to close the handle or pass it
    // on.
    return currentUser_ == nullptr ? nullptr : retainUser(currentUser_);
}

void Runtime::setCurrentUser(XalUserObject* user) {
    XalUserObject* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Takes over the caller's reference without adding one. The previous user's reference is
        // released after the lock is gone.
        previous = currentUser_;
        currentUser_ = user;
    }
    if (previous != nullptr) {
        XalUserCloseHandle(previous);
    }
}

void Runtime::forgetUser(XalUserObject* user) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A user who is no longer the current one has no reference here to release, so closing the
        // handle would take one away from another holder.
        if (currentUser_ != user) {
            return;
        }
        currentUser_ = nullptr;
    }
    XalUserCloseHandle(user);
}

}  // namespace xalplatform
