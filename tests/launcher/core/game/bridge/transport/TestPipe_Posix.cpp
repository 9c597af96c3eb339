/*
 * Implements the test pipe on a connected pair of Unix-domain stream sockets. The reader and
 * writer channels wrap the two descriptors for the frame functions, while sendRaw and drain use
 * the same descriptors directly to bypass framing.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "launcher/core/game/bridge/transport/SocketChannel_Posix.h"
#include "tests/launcher/core/game/bridge/transport/TestPipe.h"

namespace {

class SocketPairPipe final : public TestPipe {
public:
    SocketPairPipe() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        reader_ = std::make_unique<VantorServicesTransport::SocketChannel>(fds_[0]);
        writer_ = std::make_unique<VantorServicesTransport::SocketChannel>(fds_[1]);
    }
    ~SocketPairPipe() override {
        closeReader();
        closeWriter();
    }

    VantorServicesTransport::IPipeChannel& reader() override { return *reader_; }
    VantorServicesTransport::IPipeChannel& writer() override { return *writer_; }

    void sendRaw(const std::string& bytes) override {
        // MSG_NOSIGNAL turns a closed reader into an error instead of a SIGPIPE that would end the
        // test process. A partial send also throws, so a test never goes on with fewer bytes than
        // it meant to send.
        if (::send(fds_[1], bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("send failed");
        }
    }

    std::string drain() override {
        std::string out;
        char chunk[4096];
        ssize_t got;
        // MSG_DONTWAIT makes recv return -1 once nothing is waiting, where it would otherwise
        // block; 0 means the writer is closed.
        while ((got = ::recv(fds_[0], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
            out.append(chunk, static_cast<std::size_t>(got));
        }
        return out;
    }

    void closeWriter() override { closeEnd(fds_[1]); }
    void closeReader() override { closeEnd(fds_[0]); }

private:
    static void closeEnd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            // The -1 makes a second close do nothing, so the destructor can run after a test has
            // closed an end, without closing a descriptor number that was reused.
            fd = -1;
        }
    }

    int fds_[2] = {-1, -1};
    std::unique_ptr<VantorServicesTransport::SocketChannel> reader_;
    std::unique_ptr<VantorServicesTransport::SocketChannel> writer_;
};

}  // namespace

std::unique_ptr<TestPipe> makeTestPipe() {
    return std::make_unique<SocketPairPipe>();
}
