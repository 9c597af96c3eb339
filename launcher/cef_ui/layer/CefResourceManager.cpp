/*
 * Finds a handler for a resource request by asking a list of providers in order.
 * GetResourceHandler only makes a ManagedResourceHandler; its ProcessRequest calls StartRequest,
 * askNext walks the providers, and a provider answers through Request::Continue or Stop. The
 * result travels through finish and the stored callback back to the managed handler, which passes
 * the remaining calls on to the handler found. Provider list and request progress belong to the IO
 * thread, so calls from other threads are posted there.
 */
#include "launcher/cef_ui/layer/CefResourceManager.h"

#include <algorithm>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/MimeTypes.h"

namespace {

// Runs the request through the manager's providers when it is processed, then
// hands everything on to the handler that answered.
class ManagedResourceHandler final : public CefResourceHandler,
                                     public std::enable_shared_from_this<ManagedResourceHandler> {
public:
    // Holds the manager weakly, so a waiting request does not keep it alive.
    explicit ManagedResourceHandler(std::weak_ptr<CefResourceManager> manager)
        : manager_(std::move(manager)) {}

    bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override {
        auto manager = manager_.lock();
        if (!manager) {
            return false;
        }
        auto self = shared_from_this();
        // The callback owns this handler until the answer comes. On the IO thread a provider may
        // answer at once, so the callback can run before ProcessRequest has returned.
        manager->StartRequest(request,
                              [self, request, callback](CefRefPtr<CefResourceHandler> handler) {
                                  self->inner_ = handler;
                                  // ProcessRequest has already promised to take the request, so a
                                  // missing or unwilling handler can only be reported by
                                  // cancelling.
                                  if (!handler || !handler->ProcessRequest(request, callback)) {
                                      callback->Cancel();
                                  }
                              });
        return true;
    }

    void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& length,
                            std::string& redirectUrl) override {
        if (inner_) {
            inner_->GetResponseHeaders(response, length, redirectUrl);
        }
    }

    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                      CefRefPtr<CefCallback> callback) override {
        // With no inner handler the result is false and zero bytes, which ends the body.
        bytesRead = 0;
        return inner_ && inner_->ReadResponse(dataOut, bytesToRead, bytesRead, callback);
    }

    void Cancel() override {
        if (inner_) {
            inner_->Cancel();
        }
    }

private:
    std::weak_ptr<CefResourceManager> manager_;
    // Null until a provider's answer arrives, and null for good if none supplies a handler; the
    // calls that come later check it.
    CefRefPtr<CefResourceHandler> inner_;
};

}  // namespace

// With a handler the search ends; with null the next provider is asked. Called off the IO thread,
// it posts itself there, so the fields below are used on one thread only.
void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
    auto self = shared_from_this();
    if (!CefCurrentlyOn(TID_IO)) {
        CefPostTask(TID_IO, [self, handler] { self->Continue(handler); });
        return;
    }
    auto manager = manager_.lock();
    if (finished_) {
        return;
    }
    // With the manager gone nobody else would answer, so the waiting side is told here. The flag
    // is set and the callback moved out first, so it cannot run twice.
    if (!manager) {
        finished_ = true;
        auto done = std::move(done_);
        if (done) {
            done(nullptr);
        }
        return;
    }
    if (handler) {
        manager->finish(self, handler);
    } else {
        manager->askNext(self);
    }
}

// Ends the search without a handler, and the providers further down the list are not asked.
void CefResourceManager::Request::Stop() {
    auto self = shared_from_this();
    if (!CefCurrentlyOn(TID_IO)) {
        CefPostTask(TID_IO, [self] { self->Stop(); });
        return;
    }
    if (auto manager = manager_.lock()) {
        manager->finish(self, nullptr);
    }
}

CefRefPtr<CefResourceManager> CefResourceManager::Create() {
    // Providers belong to the IO thread, so the manager dies there too.
    return CefRefPtr<CefResourceManager>(new CefResourceManager(), [](CefResourceManager* manager) {
        // Runs when the last reference goes, on whichever thread that happens.
        if (CefCurrentlyOn(TID_IO)) {
            delete manager;
            return;
        }
        // A task that never runs (the layer stops) still deletes it.
        auto owned = std::make_shared<std::unique_ptr<CefResourceManager>>(manager);
        // The double pointer is there because a task must be copyable and a unique_ptr is not. If
        // the post is refused, the manager is deleted on the calling thread.
        if (!CefPostTask(TID_IO, [owned] { owned->reset(); })) {
            owned->reset();
        }
    });
}

CefResourceManager::~CefResourceManager() = default;

void CefResourceManager::AddProvider(std::unique_ptr<Provider> provider, int order,
                                     const std::string& identifier) {
    if (!provider) {
        return;
    }
    Entry entry{std::move(provider), order, identifier};
    if (CefCurrentlyOn(TID_IO)) {
        addProviderOnIo(std::move(entry));
        return;
    }
    auto self = shared_from_this();
    // An Entry owns its provider and can only be moved. Sharing it makes the task copyable and
    // leaves the entry at hand for the fallback if the post fails.
    auto shared = std::make_shared<Entry>(std::move(entry));
    if (!CefPostTask(TID_IO, [self, shared] { self->addProviderOnIo(std::move(*shared)); })) {
        // No IO thread (not started): the manager is not in use yet.
        addProviderOnIo(std::move(*shared));
    }
}

void CefResourceManager::addProviderOnIo(Entry entry) {
    // Inserts behind entries of equal order, so those are asked in the order they were added. With
    // orders 0, 10, 10 a new 10 goes to index 3 and a new 5 to index 1.
    auto at = std::upper_bound(providers_.begin(), providers_.end(), entry.order,
                               [](int order, const Entry& e) { return order < e.order; });
    providers_.insert(at, std::move(entry));
}

// Removes every provider with this identifier and destroys it, since the list owns them.
void CefResourceManager::RemoveProviders(const std::string& identifier) {
    auto self = shared_from_this();
    auto work = [self, identifier] {
        std::erase_if(self->providers_, [&](const Entry& e) { return e.identifier == identifier; });
    };
    if (CefCurrentlyOn(TID_IO) || !CefPostTask(TID_IO, work)) {
        work();
    }
}

void CefResourceManager::SetMimeTypeResolver(MimeTypeResolver resolver) {
    auto self = shared_from_this();
    // Requests copy the resolver when they start, so a change applies only to later ones.
    auto work = [self, resolver] { self->mimeTypeResolver_ = resolver; };
    if (CefCurrentlyOn(TID_IO) || !CefPostTask(TID_IO, work)) {
        work();
    }
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser>,
                                                            CefRefPtr<CefFrame>,
                                                            CefRefPtr<CefRequest>,
                                                            CefRefPtr<CefCallback>) {
    // Holds nothing back; the providers are asked later, when the managed handler processes the
    // request.
    return RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser>,
                                                                     CefRefPtr<CefFrame>,
                                                                     CefRefPtr<CefRequest>) {
    return std::make_shared<ManagedResourceHandler>(weak_from_this());
}

// Calls done with null when the work cannot be posted, so the caller is not left waiting. On the
// IO thread done may run before this returns.
void CefResourceManager::StartRequest(CefRefPtr<CefRequest> request,
                                      std::function<void(CefRefPtr<CefResourceHandler>)> done) {
    auto self = shared_from_this();
    auto work = [self, request, done] {
        auto pending = std::make_shared<Request>();
        pending->url_ = request->GetURL();
        pending->request_ = request;
        pending->mimeTypeResolver_ = self->mimeTypeResolver_
                                         ? self->mimeTypeResolver_
                                         : MimeTypeResolver([](const std::string& url) {
                                               return cef_layer::mimeTypeForUrl(url);
                                           });
        pending->manager_ = self;
        pending->done_ = done;
        self->askNext(pending);
    };
    if (CefCurrentlyOn(TID_IO)) {
        work();
    } else if (!CefPostTask(TID_IO, work)) {
        done(nullptr);
    }
}

void CefResourceManager::askNext(std::shared_ptr<Request> request) {
    while (request->nextProvider_ < providers_.size()) {
        // The index moves on before the provider is called, so a Continue(nullptr) made inside
        // OnRequest reaches the next provider and not the same one. If provider 0 declines and
        // provider 1 takes the request, the index stands at 2, where a later Continue(nullptr)
        // goes on.
        Provider* provider = providers_[request->nextProvider_++].provider.get();
        // True means that the provider will answer, now or later, through Continue or Stop; false
        // passes the request on.
        if (provider->OnRequest(request)) {
            return;
        }
    }
    finish(request, nullptr);
}

void CefResourceManager::finish(std::shared_ptr<Request> request,
                                CefRefPtr<CefResourceHandler> handler) {
    // A request is answered once; later answers are dropped. The flag is set before the callback
    // runs, because that may lead back here.
    if (request->finished_) {
        return;
    }
    request->finished_ = true;
    auto done = std::move(request->done_);
    if (done) {
        done(handler);
    }
}
