/*
 * Supplies the fallback behaviour of handlers, which accept and drop the body, and the variant
 * that gathers it in memory.
 */
#include "common/src/net/NetHandler.h"

namespace vantor::net {

NetHandler::~NetHandler() = default;

NetHandler::FinishAction NetHandler::finished(NetRequest& request) {
    // TimedOut and Aborted also answer Fail; a retry takes an override.
    return request.result.state == NetRequest::State::Succeeded ? FinishAction::Finalize
                                                                : FinishAction::Fail;
}

int NetHandler::write(NetRequest&, const char*, std::size_t) {
    return 0;
}

void NetHandler::progress(NetRequest&, std::int64_t, std::int64_t) {}

int DownloadToStringBufferHandler::write(NetRequest&, const char* data, std::size_t count) {
    buffer.append(data, count);
    return 0;
}

}  // namespace vantor::net
