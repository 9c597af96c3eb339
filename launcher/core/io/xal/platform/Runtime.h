#pragma once
// The library's process-wide state: the initialisation, the installed hooks,
// the signed-in user and the calls in flight; and the steps that the sign-in
// flows are made of, each continuing on the library's queue. Internal to the
// platform layer.
//
// Threads: any thread; the lock guards the state and is never held while a
// hook, a continuation or a completion runs. Continuations run on the thread
// that dispatches the library's Work or Completion port (or, once the queue is
// closed, on the thread that closed it).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "launcher/core/io/xal/platform/HttpCallObject.h"
#include "launcher/core/io/xal/platform/TaskQueueObject.h"
#include "launcher/core/io/xal/platform/Xal.h"

namespace xalplatform {

// One user call in flight.
struct Operation {
    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation();

    XAsyncBlock* block = nullptr;
    bool finished = false;  // guarded by the runtime's lock
    // The user the call is about, held until the call's last step is gone.
    XalUserObject* user = nullptr;
};
using OperationPtr = std::shared_ptr<Operation>;

struct HttpAnswer {
    // The perform block's own result.
    HRESULT completion = S_OK;
    HRESULT networkError = S_OK;
    std::uint32_t statusCode = 0;
    HttpHeaderList headers;
    std::string body;

    // An HTTP status arrived.
    bool answered() const { return completion >= 0 && statusCode >= 100 && statusCode < 600; }
};

struct HttpCallPlan {
    std::string method;
    std::string url;
    HttpHeaderList headers;
    std::string body;
};

class Runtime {
public:
    static Runtime& instance();

    HRESULT initialize(const XalInitArgs* args, XTaskQueueHandle queue);
    HRESULT cleanup(XAsyncBlock* block);

    HRESULT setStorageHandlers(const XalPlatformStorageEventHandlers* handlers);
    HRESULT setWebHandler(void* context, XalPlatformWebShowUrlEventHandler* handler);
    HRESULT setPerformFunction(HCCallPerformFunction* function, void* context);
    HRESULT completePlatformOperation(XalPlatformOperation operation,
                                      XalPlatformOperationResult result, std::string data);

    // Starts a user call: E_XAL_NOTINITIALIZED, E_INVALIDARG, or S_OK with the
    // first step queued.
    // The call holds a reference to the user, if one is given.
    HRESULT start(XAsyncBlock* block, std::function<void(const OperationPtr&)> firstStep,
                  XalUserObject* user = nullptr);
    // Completes the call once; `fill` stores its result.
    void finish(const OperationPtr& op, HRESULT status,
                const std::function<void(AsyncCall&)>& fill = {});
    bool finished(const OperationPtr& op);

    // The steps. Each continuation runs on the library's queue, unless the
    // call has been finished meanwhile (then it does not run).
    void readStorage(const OperationPtr& op, const std::string& key,
                     std::function<void(bool ok, std::string data)> next);
    void writeStorage(const OperationPtr& op, const std::string& key, const std::string& data,
                      std::function<void(bool ok)> next);
    void clearStorage(const OperationPtr& op, const std::string& key,
                      std::function<void(bool ok)> next);
    void showUrl(const OperationPtr& op, const std::string& startUrl, const std::string& finalUrl,
                 XalShowUrlType type,
                 std::function<void(XalPlatformOperationResult, std::string url)> next);
    void sendHttp(const OperationPtr& op, HttpCallPlan plan,
                  std::function<void(const HttpAnswer&)> next);

    std::string serviceAddress();
    std::string clientId();
    std::string redirectUri();

    // The signed-in user with a new reference, or null.
    XalUserObject* currentUser();
    void setCurrentUser(XalUserObject* user);
    // Drops the library's hold on the user when it is the current one.
    void forgetUser(XalUserObject* user);

private:
    using PlatformContinuation = std::function<void(XalPlatformOperationResult, std::string)>;

    void post(const OperationPtr& op, std::function<void()> step);
    XalPlatformOperation newPlatformOperation(const OperationPtr& op, PlatformContinuation next);
    // Calls one storage hook with a new operation, or fails the step when the
    // hook is not installed.
    void callStorageHook(const OperationPtr& op,
                         const std::function<void(const XalPlatformStorageEventHandlers&,
                                                  XalPlatformOperation)>& hook,
                         bool present(const XalPlatformStorageEventHandlers&),
                         PlatformContinuation next);

    std::mutex lock_;
    bool initialized_ = false;
    std::shared_ptr<XTaskQueueObject> queue_;
    std::string clientId_;
    std::string serviceAddress_;
    std::string redirectUri_;
    XalPlatformStorageEventHandlers storage_{};
    void* webContext_ = nullptr;
    XalPlatformWebShowUrlEventHandler* webHandler_ = nullptr;
    HCCallPerformFunction* performFunction_ = nullptr;
    void* performContext_ = nullptr;
    std::set<OperationPtr> inFlight_;
    struct PendingPlatformOperation {
        OperationPtr op;
        PlatformContinuation next;
    };
    std::map<std::uintptr_t, PendingPlatformOperation> platformOperations_;
    std::uintptr_t nextPlatformOperation_ = 1;
    XalUserObject* currentUser_ = nullptr;
};

}  // namespace xalplatform
