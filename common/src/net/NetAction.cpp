/*
 * Sets up and tears down what one attempt holds; a new attempt and destruction both pass through
 * releaseTransfer, so nothing of an earlier attempt leaks.
 */
#include "common/src/net/NetAction.h"

#include "common/src/net/HttpLibraryTable.h"

#include <utility>

namespace vantor::net {

NetAction::NetAction(std::shared_ptr<NetRequest> request) : request(std::move(request)) {}

NetAction::~NetAction() {
    releaseTransfer();
}

void NetAction::prepareAttempt() {
    releaseTransfer();
    uploadPosition = 0;
    errorBuffer = std::make_unique<char[]>(CURL_ERROR_SIZE);
}

void NetAction::releaseTransfer() {
    if (transfer) {
        // The easy handle goes first, because it may still point at the list and buffer freed
        // below.
        http::easyCleanup(transfer);
        transfer = nullptr;
    }
    if (headerList) {
        http::slistFreeAll(headerList);
        headerList = nullptr;
    }
    errorBuffer.reset();
}

}  // namespace vantor::net
