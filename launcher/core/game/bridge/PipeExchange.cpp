#include "launcher/core/game/bridge/PipeExchange.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/bridge/transport/Framing.h"

namespace GameBridge {

using VantorServicesTransport::ReadStatus;
using VantorServicesTransport::WriteStatus;

namespace {

constexpr const char* kBroken = "PipeServer pipe is broken prematurely, client may have crashed.";

}  // namespace

void PipeExchange::markBroken() {
    broken_.store(true);
}

std::string PipeExchange::read(VantorServicesTransport::IPipeChannel& channel) {
    if (broken()) {
        return {};
    }
    ReadStatus status = ReadStatus::Ok;
    auto payload = VantorServicesTransport::readMessage(channel, status);
    switch (status) {
        case ReadStatus::Ok:
            return payload;
        case ReadStatus::Incomplete:
            break;
        case ReadStatus::BrokenPipe:
            markBroken();
            LOG_ERROR(game) << kBroken;
            break;
        case ReadStatus::InsufficientBuffer:
            LOG_ERROR(game) << "PipeServer encountered 'InsufficientBuffer' error on read.";
            break;
        case ReadStatus::AbovePageFaultQuota:
            LOG_ERROR(game) << "PipeServer encountered 'AbovePageFaultQuota' error on read.";
            break;
        case ReadStatus::Unknown:
            LOG_ERROR(game) << "PipeServer encountered unknown failure on read.";
            break;
    }
    return {};
}

bool PipeExchange::write(VantorServicesTransport::IPipeChannel& channel,
                         const std::string& payload) {
    if (broken()) {
        return false;
    }
    switch (VantorServicesTransport::writeMessage(channel, payload)) {
        case WriteStatus::Ok:
            return true;
        case WriteStatus::BrokenPipe:
            markBroken();
            LOG_BREADCRUMB(Error, game) << kBroken;
            break;
        case WriteStatus::AbovePageFaultQuota:
            LOG_ERROR(game) << "PipeServer encountered 'AbovePageFaultQuota' error on write.";
            break;
        case WriteStatus::Unknown:
            LOG_ERROR(game) << "PipeServer encountered unknown failure on write.";
            break;
    }
    return false;
}

}  // namespace GameBridge
