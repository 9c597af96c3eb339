/*
 * Configures a libcurl transfer for one attempt and supplies the callbacks that libcurl runs while
 * it is under way. The action's address is the user data of those callbacks, which is how they
 * reach the request, its handler and the upload position. Body bytes and progress go to the
 * handler, while status and header lines go into the request's result. Setup stops early if no
 * transfer can be created or the key pins are not accepted.
 */
#include "common/src/net/TransferSetup.h"

#include "common/src/net/HttpLibraryTable.h"
#include "common/src/net/NetHandler.h"
#include "common/src/utils/logging/Log.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vantor::net {
namespace {

NetAction& actionOf(void* data) {
    return *static_cast<NetAction*>(data);
}

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    size_t bytes = size * count;
    NetAction& action = actionOf(userData);
    auto handler = action.request->getHandler();
    // Without a handler the body is dropped but reported as taken, so the transfer can still
    // complete.
    if (!handler) {
        return bytes;
    }
    // Anything short of the full count makes the library stop with a write error.
    return handler->write(*action.request, data, bytes) == 0 ? bytes : 0;
}

int onProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded,
               curl_off_t uploadTotal, curl_off_t uploaded) {
    NetAction& action = actionOf(userData);
    // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which classifyTransfer
    // turns into Aborted. The flag is tested before the handler is told of progress.
    if (action.request->abort.load() == 1) {
        return 1;
    }
    if (auto handler = action.request->getHandler()) {
        handler->progress(*action.request, downloaded + uploaded, downloadTotal + uploadTotal);
    }
    return 0;
}

size_t onHeader(char* line, size_t size, size_t count, void* userData) {
    if (userData == nullptr) {
        return 0;
    }
    size_t length = size * count;
    storeResponseHeaderLine(*actionOf(userData).request, line, length);
    // The full length is returned even for lines that were not stored, because a different count
    // would make libcurl fail the transfer.
    return length;
}

// Hands out the body piece by piece: with 10 bytes and room for 4, successive calls copy 4, 4 and
// 2, then return 0, which means the end of the data.
size_t onUpload(char* buffer, size_t size, size_t count, void* userData) {
    NetAction& action = actionOf(userData);
    const std::string& body = action.request->body;
    // The sizes are unsigned, so comparing first yields 0 at or past the end instead of a wrapped,
    // huge remainder.
    size_t left = body.size() > action.uploadPosition ? body.size() - action.uploadPosition : 0;
    size_t copied = std::min(size * count, left);
    std::memcpy(buffer, body.data() + action.uploadPosition, copied);
    action.uploadPosition += static_cast<std::uint32_t>(copied);
    return copied;
}

// Pins "a" and "b" become "sha256//a;sha256//b"; libcurl accepts the server's key if one of them
// matches.
std::string joinedPins(const std::vector<std::string>& pins) {
    std::string joined;
    for (const auto& pin : pins) {
        if (!joined.empty()) {
            joined += ';';
        }
        joined += "sha256//" + pin;
    }
    return joined;
}

void addCookies(CURL* transfer, const NetRequest& request) {
    std::string host = NetQueue::hostOf(request.url);
    // The fixed fields mean: subdomains included, every path, not limited to HTTPS, and expiry 0
    // for a session cookie.
    for (const auto& [name, value] : request.cookies) {
        // One line of the Netscape cookie-file format.
        std::string line = host + "\tTRUE\t/\tFALSE\t0\t" + name + "\t" + value;
        http::setText(transfer, CURLOPT_COOKIELIST, line.c_str());
    }
}

curl_slist* headerListOf(const NetRequest& request) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        // libcurl reads "Name:" with nothing after it as an order to remove its own header of that
        // name, so empty values are left out.
        if (name.empty() || value.empty()) {
            continue;
        }
        std::string line = name + ":" + value;
        // A failed append returns null; going through a second variable keeps the head of the list
        // built so far.
        if (curl_slist* longer = http::slistAppend(list, line.c_str())) {
            list = longer;
        }
    }
    return list;
}

// CURLOPT_UPLOAD makes libcurl read the body through onUpload, and the custom request then sets
// just the verb. Delete does not turn uploading on, so its body is not sent; Get keeps libcurl's
// default.
void setMethod(CURL* transfer, NetRequest::Method method) {
    switch (method) {
        case NetRequest::Method::Post:
            http::setLong(transfer, CURLOPT_UPLOAD, 1L);
            http::setText(transfer, CURLOPT_CUSTOMREQUEST, "POST");
            break;
        case NetRequest::Method::Put:
            http::setLong(transfer, CURLOPT_UPLOAD, 1L);
            http::setText(transfer, CURLOPT_CUSTOMREQUEST, "PUT");
            break;
        case NetRequest::Method::Delete:
            http::setText(transfer, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        case NetRequest::Method::Get:
            break;
    }
}

bool usesSchannel(CURL* transfer) {
    void* info = nullptr;
    // A failed query counts as another backend, which leaves the revocation options untouched.
    if (http::getPointer(transfer, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || info == nullptr) {
        return false;
    }
    return static_cast<curl_tlssessioninfo*>(info)->backend == CURLSSLBACKEND_SCHANNEL;
}

// "HTTP/1.1 206 Partial Content": the three digits after the first blank.
void storeStatusLine(NetRequest& request, std::string_view line) {
    const auto blank = line.find(' ');
    // Three characters must follow the blank: in "HTTP/1.1 206" it is at index 8, so at least 12
    // characters are needed.
    if (blank == std::string_view::npos || line.size() < blank + 4) {
        return;
    }
    std::int32_t status = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return;
        }
        // For "206" the value grows 2, 20, 206.
        status = status * 10 + (line[i] - '0');
    }
    // Redirects are followed and each response brings its own status line, so the last one
    // received stands.
    request.result.answerStatus = status;
}

}  // namespace

void storeResponseHeaderLine(NetRequest& request, const char* line, std::size_t length) {
    std::string_view text(line, length);
    if (text.starts_with("HTTP/")) {
        storeStatusLine(request, text);
        return;
    }
    auto separator = text.find(": ");
    if (separator == std::string_view::npos) {
        // The empty line that ends a header block has no separator and is dropped here.
        return;
    }
    // The value keeps the blank after the colon and the line end, as received.
    request.result.responseHeaders[std::string(text.substr(0, separator))] =
        std::string(text.substr(separator + 1));
}

bool setUpTransfer(NetAction& action, const NetQueueSettings& settings, std::string& failure) {
    NetRequest& request = *action.request;
    CURL* transfer = http::easyInit();
    if (transfer == nullptr) {
        failure = "NetQueue: could not create a transfer";
        return false;
    }
    // Stored before the pinning step can fail, so that the caller can release it after either
    // result.
    action.transfer = transfer;
    // libcurl keeps this bare pointer, so the action must not move or be destroyed while the
    // transfer can still run callbacks.
    void* data = &action;

    http::setLong(transfer, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    if (settings.receiveBufferBytes > 0) {
        http::setLong(transfer, CURLOPT_BUFFERSIZE, settings.receiveBufferBytes);
    }
    // libcurl writes into this buffer without copying or owning it; it has to outlive its use by
    // the transfer.
    http::setPointer(transfer, CURLOPT_ERRORBUFFER, action.errorBuffer.get());
    http::setText(transfer, CURLOPT_USERAGENT, request.userAgent.c_str());
    // A transfer slower than this limit for the whole low-speed time ends as
    // CURLE_OPERATION_TIMEDOUT, hence as TimedOut.
    http::setLong(transfer, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimitBytesPerSecond);
    http::setLong(transfer, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTimeSeconds);
    http::setLong(transfer, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    http::setLong(transfer, CURLOPT_FOLLOWLOCATION, 1L);
    http::setDataCallback(transfer, CURLOPT_WRITEFUNCTION, &onBody);
    http::setProgressCallback(transfer, &onProgress);
    // libcurl's progress meter is off by default; without this line onProgress would not run and
    // an abort would go unnoticed.
    http::setLong(transfer, CURLOPT_NOPROGRESS, 0L);
    http::setDataCallback(transfer, CURLOPT_HEADERFUNCTION, &onHeader);
    http::setPointer(transfer, CURLOPT_HEADERDATA, data);
    http::setText(transfer, CURLOPT_URL, request.url.c_str());
    http::setText(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, so their targets need the same limit on schemes as the first URL.
    http::setText(transfer, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    http::setPointer(transfer, CURLOPT_WRITEDATA, data);
    http::setPointer(transfer, CURLOPT_XFERINFODATA, data);
    http::setPointer(transfer, CURLOPT_PRIVATE, data);
    http::setLong(transfer, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    http::setText(transfer, CURLOPT_ACCEPT_ENCODING, "");
    http::setText(transfer, CURLOPT_COOKIEFILE, "");

    if (!request.pinnedKeys.empty()) {
        std::string pins = joinedPins(request.pinnedKeys);
        if (http::setText(transfer, CURLOPT_PINNEDPUBLICKEY, pins.c_str()) != CURLE_OK) {
            LOG_ERROR(network) << "NetQueue: failed to pin certificates; the request is refused.";
            // Going on without the pins would trust any certificate the CA list accepts,
            // which is what pinning is there to prevent.
            failure = "NetQueue: public-key pinning is not available";
            return false;
        }
    }
    if (!settings.caBundlePath.empty()) {
        http::setText(transfer, CURLOPT_CAINFO, settings.caBundlePath.c_str());
    }
    if (!request.cookies.empty()) {
        addCookies(transfer, request);
    }
    // Zero sets no limit on the total time; the connect and low-speed limits still apply.
    if (request.timeoutMs != 0) {
        http::setLong(transfer, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    }
    // libcurl does not copy a header list, so the action holds it until the transfer no longer
    // needs it.
    action.headerList = headerListOf(request);
    http::setPointer(transfer, CURLOPT_HTTPHEADER, action.headerList);
    if (request.resumeFrom > 0) {
        http::setOffset(transfer, CURLOPT_RESUME_FROM_LARGE, request.resumeFrom);
    }
    setMethod(transfer, request.method);
    http::setPointer(transfer, CURLOPT_READDATA, data);
    http::setDataCallback(transfer, CURLOPT_READFUNCTION, &onUpload);
    // Announces the upload's length in advance; onUpload must deliver exactly this many bytes.
    http::setOffset(transfer, CURLOPT_INFILESIZE_LARGE,
                    static_cast<curl_off_t>(request.body.size()));
    if (settings.skipRevocationChecksOnSchannel && usesSchannel(transfer)) {
        http::setLong(transfer, CURLOPT_SSL_OPTIONS, CURLSSLOPT_NO_REVOKE);
    }
    return true;
}

}  // namespace vantor::net
