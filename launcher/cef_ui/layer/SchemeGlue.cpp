// Answers the web context's requests of a custom scheme: the request moves to
// the IO thread, where the registered factory makes a resource handler; the
// handler's answer is read there and handed back to the UI thread, where the
// web view receives it.

#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/LayerState.h"
#include "launcher/cef_ui/layer/UiThreadGuard.h"
#include "launcher/cef_ui/layer/WebKitBrowser.h"

namespace cef_layer {
namespace {

// Keeps the WebKit request alive until it is finished; finishing happens on
// the UI thread. The IO thread's task and the callback hold it too, so its
// last holder may be on the IO thread: the request is released on the UI
// thread all the same.
struct PendingRequest {
    // Takes a reference of its own, which the destructor gives back; WebKit may drop its reference
    // once onSchemeRequest has returned.
    explicit PendingRequest(WebKitURISchemeRequest* request)
        : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~PendingRequest() { unrefOnUiThread(request); }
    // A copy would give back the same reference twice, so holders share one object through
    // shared_ptr.
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;
    WebKitURISchemeRequest* request;
};

// What the IO thread read, as plain data with no WebKit objects. The defaults mean failure: an
// untouched Answer has ok false, and finishOnUi turns it into an error.
struct Answer {
    bool ok = false;
    int status = 200;
    std::string statusText;
    std::string mimeType;
    std::map<std::string, std::string> headers;
    std::vector<unsigned char> body;
};

// The answer must be complete before this call: the IO thread does not touch it afterwards, so the
// UI thread reads it without a lock.
void finishOnUi(std::shared_ptr<PendingRequest> pending, std::shared_ptr<Answer> answer) {
    CefPostTask(TID_UI, [pending, answer] {
        if (!answer->ok) {
            GError* error =
                g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST,
                                    "The resource could not be found.");
            webkit_uri_scheme_request_finish_error(pending->request, error);
            g_error_free(error);
            return;
        }
        // g_bytes_new copies the body, so the stream does not depend on the Answer, which goes
        // when this task is released.
        GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->body.size()));
        webkit_uri_scheme_response_set_status(
            response, static_cast<guint>(answer->status),
            answer->statusText.empty() ? nullptr : answer->statusText.c_str());
        // Pages see the type as a header too (fetch, XMLHttpRequest).
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (!answer->mimeType.empty()) {
            webkit_uri_scheme_response_set_content_type(response, answer->mimeType.c_str());
            soup_message_headers_append(headers, "Content-Type", answer->mimeType.c_str());
        }
        for (const auto& [name, value] : answer->headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        // The response takes the headers over.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(pending->request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    });
}

// Reads a handler's whole answer once it continued. IO thread.
class SchemeCallback final : public CefCallback,
                             public std::enable_shared_from_this<SchemeCallback> {
public:
    SchemeCallback(std::shared_ptr<PendingRequest> pending, CefRefPtr<CefResourceHandler> handler)
        : pending_(std::move(pending)), handler_(std::move(handler)) {}

    // May be called from any thread; the work moves to the IO thread, and the captured self keeps
    // the callback alive until then. A handler that calls it inside ProcessRequest is already
    // there, so its body is read before ProcessRequest returns.
    void Continue() override {
        auto self = shared_from_this();
        if (!CefCurrentlyOn(TID_IO)) {
            CefPostTask(TID_IO, [self] { self->Continue(); });
            return;
        }
        // Only the IO thread reads or writes done_, so it needs no lock. The first Continue or
        // Cancel to get here decides the answer; later ones do nothing, so the request is not
        // finished twice.
        if (done_) {
            return;
        }
        done_ = true;
        auto answer = std::make_shared<Answer>();
        auto response = std::make_shared<CefResponse>();
        std::int64_t length = -1;
        std::string redirect;
        handler_->GetResponseHeaders(response, length, redirect);
        answer->ok = true;
        answer->status = response->GetStatus();
        answer->statusText = response->GetStatusText();
        answer->mimeType = response->GetMimeType();
        answer->headers = response->GetHeaderMap();
        unsigned char buffer[64 * 1024];
        // The whole body is gathered in memory before anything is sent. A false result or a count
        // of zero ends it: 150000 bytes given in full buffers arrive as 65536, 65536 and 18928,
        // and a fourth call ends the loop.
        for (;;) {
            int read = 0;
            if (!handler_->ReadResponse(buffer, sizeof buffer, read, self) || read <= 0) {
                break;
            }
            answer->body.insert(answer->body.end(), buffer, buffer + read);
        }
        // Dropped at once, since a handler that kept this callback would otherwise form a cycle
        // with it and neither would be freed.
        handler_.reset();
        finishOnUi(pending_, answer);
    }

    void Cancel() override {
        auto self = shared_from_this();
        if (!CefCurrentlyOn(TID_IO)) {
            CefPostTask(TID_IO, [self] { self->Cancel(); });
            return;
        }
        if (done_) {
            return;
        }
        done_ = true;
        if (handler_) {
            handler_->Cancel();
            handler_.reset();
        }
        finishOnUi(pending_, std::make_shared<Answer>());
    }

private:
    std::shared_ptr<PendingRequest> pending_;
    CefRefPtr<CefResourceHandler> handler_;
    bool done_ = false;
};

std::string hostOf(const std::string& url) {
    auto start = url.find("://");
    if (start == std::string::npos) {
        return {};
    }
    start += 3;
    auto end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Called on the UI thread. What the factory needs is copied out of the WebKit request here,
// because the IO thread must not call WebKit; it only carries the pending request along.
void onSchemeRequest(WebKitURISchemeRequest* webRequest, gpointer) {
    auto pending = std::make_shared<PendingRequest>(webRequest);
    std::string scheme = webkit_uri_scheme_request_get_scheme(webRequest);
    auto request = CefRequest::Create();
    request->SetURL(webkit_uri_scheme_request_get_uri(webRequest));
    const gchar* method = webkit_uri_scheme_request_get_http_method(webRequest);
    request->SetMethod(method != nullptr ? method : "GET");
    CefRefPtr<CefBrowser> browser =
        WebKitBrowser::FromView(webkit_uri_scheme_request_get_web_view(webRequest));
    bool posted = CefPostTask(TID_IO, [pending, scheme, request, browser] {
        auto factory = factoryRegistry().find(scheme, hostOf(request->GetURL()));
        CefRefPtr<CefResourceHandler> handler;
        if (factory) {
            handler = factory->Create(browser, browser ? browser->GetMainFrame() : nullptr, scheme,
                                      request);
        }
        if (!handler) {
            finishOnUi(pending, std::make_shared<Answer>());
            return;
        }
        auto callback = std::make_shared<SchemeCallback>(pending, handler);
        // False means the handler refuses. Cancel then tells the handler and finishes with an
        // error, unless Continue has already answered.
        if (!handler->ProcessRequest(request, callback)) {
            callback->Cancel();
        }
    });
    // The IO queue is closed, so the task will never run; this is the UI thread, so the request
    // can be finished right here.
    if (!posted) {
        GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
                                            "The browser layer is shutting down.");
        webkit_uri_scheme_request_finish_error(webRequest, error);
        g_error_free(error);
    }
}

}  // namespace

// One function serves all the schemes, with no user data, as it reads the scheme from each
// request. The marks below are independent of each other.
void registerSchemeWithContext(WebKitWebContext* context, const CustomScheme& scheme) {
    webkit_web_context_register_uri_scheme(context, scheme.name.c_str(), onSchemeRequest, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    if (scheme.secure) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    }
    if (scheme.corsEnabled) {
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
    }
    if (scheme.local) {
        webkit_security_manager_register_uri_scheme_as_local(security, scheme.name.c_str());
    }
    if (scheme.displayIsolated) {
        webkit_security_manager_register_uri_scheme_as_display_isolated(security,
                                                                        scheme.name.c_str());
    }
}

}  // namespace cef_layer
