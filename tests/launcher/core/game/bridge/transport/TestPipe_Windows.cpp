/*
 * Provides the Windows pipe behind makeTestPipe: one anonymous pipe with each end wrapped in a
 * channel. Raw writes, draining and closing work on the same two handles directly, so a test can
 * feed a reader arbitrary bytes, or look at what a writer sent, without going through a channel.
 */
#include <windows.h>

#include <stdexcept>

#include "launcher/core/game/bridge/transport/PipeHandleChannel_Windows.h"
#include "tests/launcher/core/game/bridge/transport/TestPipe.h"

namespace {

class AnonymousPipe final : public TestPipe {
public:
    AnonymousPipe() {
        // The size is only a request for the system's buffer. A write blocks once that buffer is
        // full and nobody reads.
        if (!CreatePipe(&read_, &write_, nullptr, 1024000)) {
            throw std::runtime_error("CreatePipe failed");
        }
        reader_ = std::make_unique<VantorServicesTransport::PipeHandleChannel>(read_);
        writer_ = std::make_unique<VantorServicesTransport::PipeHandleChannel>(write_);
    }
    ~AnonymousPipe() override {
        closeReader();
        closeWriter();
    }

    VantorServicesTransport::IPipeChannel& reader() override { return *reader_; }
    VantorServicesTransport::IPipeChannel& writer() override { return *writer_; }

    void sendRaw(const std::string& bytes) override {
        DWORD written = 0;
        if (!WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            throw std::runtime_error("WriteFile failed");
        }
    }

    std::string drain() override {
        std::string out;
        DWORD available = 0;
        // ReadFile on an empty pipe would block while the write end is open, so the waiting bytes
        // are counted first.
        while (PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (!ReadFile(read_, chunk.data(), available, &got, nullptr)) {
                break;
            }
            out.append(chunk, 0, got);
        }
        return out;
    }

    void closeWriter() override { closeEnd(write_); }
    void closeReader() override { closeEnd(read_); }

private:
    // Clears the handle after closing it, so an end the test has already closed is skipped by the
    // destructor.
    static void closeEnd(HANDLE& handle) {
        if (handle != nullptr) {
            CloseHandle(handle);
            handle = nullptr;
        }
    }

    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    std::unique_ptr<VantorServicesTransport::PipeHandleChannel> reader_;
    std::unique_ptr<VantorServicesTransport::PipeHandleChannel> writer_;
};

}  // namespace

std::unique_ptr<TestPipe> makeTestPipe() {
    return std::make_unique<AnonymousPipe>();
}
