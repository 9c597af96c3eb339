/*
 * Creates two named pipes open to the current user and lets a background task wait for the game on
 * each, comparing the client's process id. The task then connects the exchange, which carries the
 * worker's reads and writes. An ended exchange is noticed in isConnected, which disconnects the
 * client but keeps the pipe handles and starts the task again. The task blocks in a system call,
 * so close() sets the closing flag first and then connects to the pipes itself to wake it.
 */
#include "launcher/core/game/bridge/PipeServer_Windows.h"

#include <chrono>
#include <vector>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/Utf16.h"
#include "launcher/core/game/bridge/transport/Framing.h"

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace GameBridge {
namespace {

constexpr DWORD kBufferSize = VantorServicesTransport::kMaxFrameLength;

// A security descriptor whose only entry lets the current user in.
class UserOnlyAccess {
public:
    // Builds the descriptor step by step; a failed step leaves ready_ false, so attributes()
    // returns null.
    UserOnlyAccess() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        DWORD size = 0;
        // The first call has no buffer and only reports the size needed; the second fills the
        // buffer.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        bool haveUser =
            size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!haveUser) {
            return;
        }
        // Points into user_, so that buffer must not be resized while the SID is in use.
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        // Slightly generous, as ACCESS_ALLOWED_ACE already contains the SID's first four bytes: a
        // 28 byte SID gives 8 + 12 + 28 = 48, where 44 would do.
        DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        acl_.resize(aclSize);
        auto* acl = reinterpret_cast<PACL>(acl_.data());
        ready_ = InitializeAcl(acl, aclSize, ACL_REVISION) &&
                 AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
        // The final FALSE keeps child processes from inheriting the pipe handle.
        attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
    }

    // None when the user could not be found; the pipe is then not made.
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<BYTE> user_;
    // Kept as members because attributes_ points to descriptor_, which points to this list; the
    // object must stay in place while its attributes are used.
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

HANDLE createPipe(const std::wstring& name, DWORD direction, UserOnlyAccess& access) {
    auto* attributes = access.attributes();
    if (attributes == nullptr) {
        LOG_ERROR(game) << "PipeServer could not create the pipe " << utils::toUtf8(name)
                        << ": the current user is unknown";
        return INVALID_HANDLE_VALUE;
    }
    // The first-instance flag makes creation fail if the name already exists, rather than joining
    // a pipe someone else made. PIPE_WAIT makes ConnectNamedPipe block until a client arrives.
    HANDLE pipe = CreateNamedPipeW(
        name.c_str(), direction | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kBufferSize, kBufferSize, 0, attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        LOG_ERROR(game) << "PipeServer could not create the pipe " << utils::toUtf8(name)
                        << ": Windows error " << GetLastError();
    }
    return pipe;
}

void closePipe(HANDLE& pipe) {
    if (pipe != INVALID_HANDLE_VALUE) {
        // Waits for the client to read what was written, because disconnecting discards unread
        // data.
        FlushFileBuffers(pipe);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
        pipe = INVALID_HANDLE_VALUE;
    }
}

}  // namespace

std::unique_ptr<IPipeServer> createPipeServer() {
    return std::make_unique<PipeServerWindows>();
}

PipeServerWindows::~PipeServerWindows() {
    close();
}

bool PipeServerWindows::createPipes(const std::string& text, std::int64_t number,
                                    const vantor::filesystem::path&) {
    expectedProcess = static_cast<ULONG>(number);
    // Cleared so that pipes can be created again after close().
    closing.store(false);
    inPipeName = L"\\\\.\\pipe\\" + utils::toWide(pipeName("in_", text, number));
    outPipeName = L"\\\\.\\pipe\\" + utils::toWide(pipeName("out_", text, number));
    UserOnlyAccess access;
    // Directions are seen from the server: outbound means that the launcher only writes to "in_".
    inPipe = createPipe(inPipeName, PIPE_ACCESS_OUTBOUND, access);
    outPipe = createPipe(outPipeName, PIPE_ACCESS_INBOUND, access);
    // If just one pipe was made, its handle stays in the member for close() to release.
    if (inPipe == INVALID_HANDLE_VALUE || outPipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    connectionTask = std::async(std::launch::async, [this] { OpenPipes(); });
    return true;
}

bool PipeServerWindows::connectGame(HANDLE pipe, const std::wstring& name) {
    for (;;) {
        // ERROR_PIPE_CONNECTED means that a client arrived before this call, which is a success
        // although the function returns zero.
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            return false;
        }
        // Must precede the process check: close() wakes this wait by connecting from the launcher,
        // which would otherwise be refused as a stranger and waited past.
        if (closing.load()) {
            return false;
        }
        ULONG client = 0;
        if (GetNamedPipeClientProcessId(pipe, &client) && client == expectedProcess) {
            return true;
        }
        LOG_WARNING(game) << "PipeServer refused a connection to " << utils::toUtf8(name)
                          << " from process " << client << ", which is not the game";
        // The pipe has a single instance, so it must be freed before the next client can connect.
        DisconnectNamedPipe(pipe);
    }
}

void PipeServerWindows::OpenPipes() {
    // Connects "out_" first; if that fails or the server is closing, "in_" is not waited for.
    if (!connectGame(outPipe, outPipeName) || !connectGame(inPipe, inPipeName)) {
        return;
    }
    outChannel.emplace(outPipe);
    inChannel.emplace(inPipe);
    exchange.connect(*inChannel, *outChannel);
}

// The worker's polling also triggers the reconnection from here.
bool PipeServerWindows::isConnected() {
    if (exchange.ended()) {
        waitForGameAgain();
        return false;
    }
    return exchange.connected();
}

void PipeServerWindows::waitForGameAgain() {
    // The connection task ended when it connected the exchange.
    if (connectionTask.valid()) {
        connectionTask.wait();
    }
    exchange.disconnect();
    inChannel.reset();
    outChannel.reset();
    for (HANDLE pipe : {outPipe, inPipe}) {
        // Only the client is dropped. The handle stays open, so the name remains taken and the
        // same instance can accept again.
        DisconnectNamedPipe(pipe);
    }
    LOG_INFO(game) << "PipeServer closed the connection and waits for the game again";
    connectionTask = std::async(std::launch::async, [this] { OpenPipes(); });
}

bool PipeServerWindows::write(const std::string& payload) {
    return exchange.write(payload);
}

std::string PipeServerWindows::read() {
    return exchange.read();
}

void PipeServerWindows::close() {
    closing.store(true);
    if (connectionTask.valid()) {
        // Skipped when the game is connected or the task has already finished, since nothing is
        // then blocked.
        if (!exchange.connected() &&
            connectionTask.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            // The task waits in ConnectNamedPipe: connecting as the game would
            // releases it.
            HANDLE out = CreateFileW(outPipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     0, nullptr);
            // Both ends are opened because the task may be waiting on either. Access mirrors the
            // game's: it writes to "out_" and reads from "in_".
            HANDLE in = CreateFileW(inPipeName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
            if (connectionTask.wait_for(std::chrono::milliseconds(300)) !=
                std::future_status::ready) {
                LOG_ERROR(game) << "PipeServer could not terminate connection thread.";
            }
            for (HANDLE client : {out, in}) {
                if (client != INVALID_HANDLE_VALUE) {
                    CloseHandle(client);
                }
            }
        }
    }
    // Detached before the handles are closed, so the exchange reports no connection from here on.
    exchange.disconnect();
    closePipe(outPipe);
    closePipe(inPipe);
    if (connectionTask.valid()) {
        // The task fills the channels, so they are reset only after it has ended.
        connectionTask.wait();
    }
    inChannel.reset();
    outChannel.reset();
}

}  // namespace GameBridge
