#pragma once
// What answers one resource request. The layer calls ProcessRequest, then,
// once the handler continued, GetResponseHeaders and ReadResponse until it
// answers false or reads nothing; Cancel when the request is dropped. All
// calls of one request come on the IO thread.

#include <cstdint>
#include <string>

#include "launcher/cef_ui/base/CefBase.h"
#include "launcher/cef_ui/layer/CefRequest.h"
#include "launcher/cef_ui/layer/CefStream.h"

class CefResourceHandler {
public:
    virtual ~CefResourceHandler() = default;
    // True when the handler takes the request; it calls callback->Continue()
    // once the response head is ready (or Cancel() to fail it).
    virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
    // Fills the response; length is the body size or -1 when unknown.
    virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& length,
                                    std::string& redirectUrl) = 0;
    // False when the body has ended.
    virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                              CefRefPtr<CefCallback> callback) = 0;
    virtual void Cancel() {}
};

// Answers with a status of 200, a MIME type and the stream's bytes.
class CefStreamResourceHandler : public CefResourceHandler {
public:
    CefStreamResourceHandler(std::string mimeType, CefRefPtr<CefStreamReader> stream);
    bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& length,
                            std::string& redirectUrl) override;
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                      CefRefPtr<CefCallback> callback) override;

private:
    std::string mimeType_;
    CefRefPtr<CefStreamReader> stream_;
};
