/*
 * Decides whether an unsuccessful transfer is run again and collects body bytes into the caller's
 * container, which is emptied before each repeat so partial data is not kept.
 */
#include "common/src/net/RetryHandler.h"

namespace vantor::net {

NetHandler::FinishAction RetryHandler::finished(NetRequest& request) {
    // An aborted request was stopped on purpose: running it again would undo that.
    const auto state = request.result.state;
    if (state != NetRequest::State::Succeeded && state != NetRequest::State::Aborted &&
        attempts < maxAttempts) {
        // With maxAttempts 2, attempts goes 0, 1, 2, which allows three runs in all.
        ++attempts;
        reset();
        return FinishAction::Retry;
    }
    return NetHandler::finished(request);
}

int SaveToString::write(NetRequest&, const char* data, std::size_t count) {
    target->append(data, count);
    return 0;
}

void SaveToString::reset() {
    target->clear();
}

int SaveToVector::write(NetRequest&, const char* data, std::size_t count) {
    target->insert(target->end(), data, data + count);
    return 0;
}

void SaveToVector::reset() {
    target->clear();
}

}  // namespace vantor::net
