/*
 * Translates the status of each framed read or write into a payload, an empty string or false, and
 * decides which failures end the connection. Only a broken pipe or a refused frame sets the broken
 * flag; the other failures are logged and the next call tries again. The flags are atomic because
 * connect runs on another thread than read and write.
 */
#include "launcher/core/game/bridge/PipeExchange.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/bridge/transport/Framing.h"

namespace GameBridge {

using VantorServicesTransport::ReadStatus;
using VantorServicesTransport::WriteStatus;

namespace {

constexpr const char* kBroken = "PipeServer pipe is broken prematurely, client may have crashed.";

}  // namespace

// The order matters: connected_ is set last, so a thread that sees it set also sees both pointers.
// Clearing broken_ after it could let ended() report the previous connection's failure for the new
// one.
void PipeExchange::connect(VantorServicesTransport::IPipeChannel& toGame,
                           VantorServicesTransport::IPipeChannel& fromGame) {
    toGame_ = &toGame;
    fromGame_ = &fromGame;
    broken_.store(false);
    connected_.store(true);
}

void PipeExchange::disconnect() {
    connected_.store(false);
    toGame_ = nullptr;
    fromGame_ = nullptr;
}

std::string PipeExchange::read() {
    // Guards the channel pointers, which are null before connect and after disconnect.
    if (!connected()) {
        return {};
    }
    ReadStatus status = ReadStatus::Ok;
    auto payload = VantorServicesTransport::readMessage(*fromGame_, status);
    switch (status) {
        case ReadStatus::Ok:
            return payload;
        // Nothing whole has arrived yet, which is normal when polling, so it is not logged.
        case ReadStatus::Incomplete:
            break;
        case ReadStatus::BrokenPipe:
            broken_.store(true);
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
        case ReadStatus::Refused:
            broken_.store(true);
            LOG_ERROR(game) << "PipeServer refused a frame from the game; the connection is "
                               "closed.";
            break;
    }
    // Callers cannot tell a failure from an idle pipe by this value; ended() makes that
    // distinction.
    return {};
}

bool PipeExchange::write(const std::string& payload) {
    if (!connected()) {
        return false;
    }
    switch (VantorServicesTransport::writeMessage(*toGame_, payload)) {
        case WriteStatus::Ok:
            return true;
        // The flag makes later calls return at the connected() check, so this is logged once per
        // connection.
        case WriteStatus::BrokenPipe:
            broken_.store(true);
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
