#pragma once
// Answers resource requests through an ordered list of providers. Each
// request asks the providers in order (lower order first, then the order they
// were added); a provider takes a request by answering true from OnRequest and
// later continues it with a handler (answered) or with none (the next provider
// is asked). When no provider answers, the request fails.
//
// Threads: providers are called and destroyed on the IO thread; AddProvider
// and the request calls may come from any thread. The manager is made by
// Create and deleted on the IO thread when its last reference goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/cef_ui/base/CefBase.h"
#include "launcher/cef_ui/layer/CefRequest.h"
#include "launcher/cef_ui/layer/CefResourceHandler.h"

class CefBrowser;
class CefFrame;

enum cef_return_value_t {
    RV_CANCEL = 0,
    RV_CONTINUE,
    RV_CONTINUE_ASYNC,
};

class CefResourceManager : public std::enable_shared_from_this<CefResourceManager> {
public:
    using MimeTypeResolver = std::function<std::string(const std::string& url)>;

    class Request;

    class Provider {
    public:
        virtual ~Provider() = default;
        // True when this provider will continue the request itself.
        virtual bool OnRequest(std::shared_ptr<Request> request) = 0;
        virtual void OnRequestCanceled(std::shared_ptr<Request>) {}
    };

    // One request on its way through the providers. Any thread may continue
    // it; the work moves to the IO thread.
    class Request : public std::enable_shared_from_this<Request> {
    public:
        const std::string& url() const { return url_; }
        CefRefPtr<CefRequest> request() const { return request_; }
        const MimeTypeResolver& mime_type_resolver() const { return mimeTypeResolver_; }
        // With a handler: the request is answered by it. Without: the next
        // provider is asked.
        void Continue(CefRefPtr<CefResourceHandler> handler);
        // No further provider is asked; the request fails.
        void Stop();

    private:
        friend class CefResourceManager;
        std::string url_;
        CefRefPtr<CefRequest> request_;
        MimeTypeResolver mimeTypeResolver_;
        std::weak_ptr<CefResourceManager> manager_;
        std::size_t nextProvider_ = 0;
        std::function<void(CefRefPtr<CefResourceHandler>)> done_;
        bool finished_ = false;
    };

    static CefRefPtr<CefResourceManager> Create();
    ~CefResourceManager();

    void AddProvider(std::unique_ptr<Provider> provider, int order, const std::string& identifier);
    void RemoveProviders(const std::string& identifier);
    void SetMimeTypeResolver(MimeTypeResolver resolver);

    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request,
                                            CefRefPtr<CefCallback> callback);
    // A handler that, when processed, runs the request through the providers
    // and then answers with what they gave.
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                     CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request);

    // Starts the provider chain for a request; `done` gets the answering
    // handler or none, on the IO thread.
    void StartRequest(CefRefPtr<CefRequest> request,
                      std::function<void(CefRefPtr<CefResourceHandler>)> done);

private:
    CefResourceManager() = default;
    struct Entry {
        std::unique_ptr<Provider> provider;
        int order;
        std::string identifier;
    };
    // On the IO thread.
    void addProviderOnIo(Entry entry);
    void askNext(std::shared_ptr<Request> request);
    void finish(std::shared_ptr<Request> request, CefRefPtr<CefResourceHandler> handler);

    std::vector<Entry> providers_;
    MimeTypeResolver mimeTypeResolver_;
};
