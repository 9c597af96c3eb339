/*
 * Answers a request from a stream reader: the headers are ready at once, and the body is pulled in
 * chunks until the stream gives nothing more.
 */
#include "launcher/cef_ui/layer/CefResourceHandler.h"

CefStreamResourceHandler::CefStreamResourceHandler(std::string mimeType,
                                                   CefRefPtr<CefStreamReader> stream)
    : mimeType_(std::move(mimeType)), stream_(std::move(stream)) {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest>,
                                              CefRefPtr<CefCallback> callback) {
    callback->Continue();
    return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                                  std::int64_t& length, std::string&) {
    response->SetStatus(stream_ ? 200 : 404);
    response->SetStatusText(stream_ ? "OK" : "Not Found");
    response->SetMimeType(mimeType_);
    // The length is left unknown, so the body ends when ReadResponse answers false.
    length = -1;
}

bool CefStreamResourceHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                                            CefRefPtr<CefCallback>) {
    bytesRead = 0;
    if (!stream_ || bytesToRead <= 0) {
        return false;
    }
    // An element size of 1 makes the count one of bytes, so a short last chunk is still delivered;
    // the call after it reads 0 and ends the body.
    bytesRead = static_cast<int>(stream_->Read(dataOut, 1, static_cast<std::size_t>(bytesToRead)));
    return bytesRead > 0;
}
