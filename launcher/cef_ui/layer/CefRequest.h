#pragma once
// A resource request, its response head and the callback through which a
// resource handler reports that it can go on. Requests and responses are
// filled on one thread and handed on whole; callbacks may be called from any
// thread.

#include <cstdint>
#include <map>
#include <string>

#include "launcher/cef_ui/base/CefBase.h"

// How a navigation came about; the back/forward flag is set on top of the
// kind for moves through the history.
enum cef_transition_type_t {
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_FORM_SUBMIT = 7,
    TT_RELOAD = 8,
    TT_FORWARD_BACK_FLAG = 0x01000000,
};

class CefRequest {
public:
    static CefRefPtr<CefRequest> Create() { return std::make_shared<CefRequest>(); }
    const std::string& GetURL() const { return url_; }
    void SetURL(const std::string& url) { url_ = url; }
    const std::string& GetMethod() const { return method_; }
    void SetMethod(const std::string& method) { method_ = method; }
    int GetTransitionType() const { return transitionType_; }
    void SetTransitionType(int type) { transitionType_ = type; }

private:
    std::string url_;
    std::string method_ = "GET";
    int transitionType_ = TT_EXPLICIT;
};

class CefResponse {
public:
    int GetStatus() const { return status_; }
    void SetStatus(int status) { status_ = status; }
    const std::string& GetStatusText() const { return statusText_; }
    void SetStatusText(const std::string& text) { statusText_ = text; }
    const std::string& GetMimeType() const { return mimeType_; }
    void SetMimeType(const std::string& mimeType) { mimeType_ = mimeType; }
    const std::map<std::string, std::string>& GetHeaderMap() const { return headers_; }
    void SetHeader(const std::string& name, const std::string& value) { headers_[name] = value; }

private:
    int status_ = 200;
    std::string statusText_ = "OK";
    std::string mimeType_;
    std::map<std::string, std::string> headers_;
};

class CefCallback {
public:
    virtual ~CefCallback() = default;
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};
