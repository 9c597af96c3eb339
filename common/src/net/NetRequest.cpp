/*
 * Holds one request's settings, handler and completion promise; the setters take no lock, so they
 * belong before enqueue.
 */
#include "common/src/net/NetRequest.h"

#include "common/src/net/NetHandler.h"

#include <utility>

namespace vantor::net {

NetRequest::NetRequest(std::string url) : url(std::move(url)) {}

NetRequest::~NetRequest() = default;

void NetRequest::setHandler(std::shared_ptr<NetHandler> newHandler) {
    handler = std::move(newHandler);
}

std::shared_ptr<NetHandler> NetRequest::getHandler() const {
    return handler;
}

void NetRequest::setHeader(const std::string& name, const std::string& value) {
    // Replaces an earlier value, but only under the same spelling: "content-type" and
    // "Content-Type" are two entries.
    headers[name] = value;
}

void NetRequest::setContentType(const std::string& value) {
    setHeader("Content-Type", value);
}

std::future<void> NetRequest::getFuture() {
    // A second call throws std::future_error.
    return completion.get_future();
}

}  // namespace vantor::net
