#pragma once
// A real pipe of the platform for the frame tests: an anonymous pipe on
// Windows, a connected Unix-domain socket pair on Linux.

#include <memory>
#include <string>

#include "launcher/core/game/bridge/transport/PipeChannel.h"

class TestPipe {
public:
    virtual ~TestPipe() = default;
    virtual VantorServicesTransport::IPipeChannel& reader() = 0;
    virtual VantorServicesTransport::IPipeChannel& writer() = 0;
    // Puts bytes into the pipe past the frame functions, as a peer might.
    virtual void sendRaw(const std::string& bytes) = 0;
    // Everything still waiting at the reader's end, consumed.
    virtual std::string drain() = 0;
    virtual void closeWriter() = 0;
    virtual void closeReader() = 0;
};

std::unique_ptr<TestPipe> makeTestPipe();
