/*
 * Exercises the socket version of the pipe server, with the test process acting as the game. The
 * fixture gives each test a fresh temporary root, and the server makes its own folder and sockets
 * below it. Tests call createPipes, connect with connectTo, exchange frames through SocketChannel
 * and finish with close. The later tests turn to what createPipes must refuse: folders that are
 * not private and names already in use. Log lines are counted throughout, since each refusal has
 * to be reported with its reason and without repeats.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "launcher/core/game/bridge/PipeServer_Posix.h"
#include "launcher/core/game/bridge/transport/Framing.h"
#include "launcher/core/game/bridge/transport/SocketChannel_Posix.h"
#include "tests/launcher/core/game/bridge/BridgeLog.h"

namespace {

using GameBridge::PipeServerPosix;
using vantor::filesystem::path;

// Owns a temporary folder for its lifetime: the destructor deletes the whole tree, so an object
// must not be copied.
class TempRoot {
public:
    TempRoot() {
        std::random_device random;
        // Two random numbers in the name keep test runs that go on at the same time out of each
        // other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("bridge_test_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    ~TempRoot() { std::filesystem::remove_all(folder_); }
    path get() const { return path::from_native(folder_.string()); }

private:
    std::filesystem::path folder_;
};

// Connects as a game would, with a send buffer a whole frame fits in; -1 when
// the socket is not there.
int connectTo(const std::string& socketPath) {
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process may start.
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int size = static_cast<int>(VantorServicesTransport::kMaxFrameLength);
    // SO_SNDBUFFORCE may exceed the system's limit but needs a privilege. Without it the plain
    // option is used, which the kernel caps, so the buffer can turn out smaller than asked.
    if (::setsockopt(client, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof(size)) != 0) {
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds leaves the last zero of the cleared address in
    // place, so the path stays terminated. A longer path would be cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // One attempt without a retry, so the sockets must already be listening when createPipes
    // returns.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

// Polls for up to 60 s, giving up the processor between tries instead of sleeping. The condition
// may run many times.
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Members are destroyed in reverse order, so the server goes before root deletes the folder that
// holds its sockets. Keep root declared first.
class PipeServerSocketsTest : public ::testing::Test {
protected:
    // Made by the server, owner-only, when missing.
    path bridgeFolder() const { return root.get() / "bridge"; }
    // Uses the same pipeName as the code under test, so the full path follows any change of the
    // naming scheme.
    std::string socketPath(const char* prefix, std::int64_t number) const {
        return (bridgeFolder() / GameBridge::pipeName(prefix, "B00B", number)).native();
    }

    TempRoot root;
    PipeServerPosix server;
    std::int64_t self = ::getpid();
};

TEST_F(PipeServerSocketsTest, TheGameConnectsAndFramesTravelBothWays) {
    ASSERT_TRUE(server.createPipes("B00B", self, bridgeFolder()));
    struct stat folder {};
    ASSERT_EQ(::stat(bridgeFolder().native().c_str(), &folder), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be 0700,
    // access for the owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_FALSE(server.isConnected());
    EXPECT_FALSE(server.write("early"));
    EXPECT_EQ(server.read(), "");

    int out = connectTo(socketPath("out_", self));
    int in = connectTo(socketPath("in_", self));
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    ASSERT_TRUE(eventually([&] { return server.isConnected(); }));

    VantorServicesTransport::SocketChannel toServer(out);
    VantorServicesTransport::SocketChannel fromServer(in);
    ASSERT_TRUE(server.write(std::string("\x00\x00\x00\x00\x01", 5)));
    VantorServicesTransport::ReadStatus status;
    std::string received;
    // A read may come before the frame does and then gives another status, so it is repeated until
    // one is Ok.
    ASSERT_TRUE(eventually([&] {
        received = VantorServicesTransport::readMessage(fromServer, status);
        return status == VantorServicesTransport::ReadStatus::Ok;
    }));
    EXPECT_EQ(received, std::string("\x00\x00\x00\x00\x01", 5));

    // A frame as large as the pipes allow arrives whole.
    std::string big(VantorServicesTransport::kMaxFrameLength - 4, 'x');
    // Written from a second thread while this one reads: if the send buffer is smaller than the
    // frame, the writer can get on only as the server drains it. The 4 bytes taken off the size
    // leave room for the length field.
    std::thread writer([&] { VantorServicesTransport::writeMessage(toServer, big); });
    std::string got;
    ASSERT_TRUE(eventually([&] {
        got = server.read();
        return !got.empty();
    }));
    // The writer uses big and toServer by reference, so it has to end before they do.
    writer.join();
    EXPECT_EQ(got.size(), big.size());

    // The game goes: one log line, then the server counts as disconnected.
    CapturedLines log;
    ::close(out);
    ::close(in);
    // Reading comes first in the condition, so that the server gets to meet the closed connection.
    ASSERT_TRUE(eventually([&] {
        server.read();
        return !server.isConnected();
    }));
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(server.read(), "");
        EXPECT_FALSE(server.write("after"));
    }
    EXPECT_EQ(linesWith(log, "PipeServer pipe is broken prematurely"), 1u);
    server.close();
    // Closing a Unix socket does not remove its file, so close() has to delete both names itself.
    EXPECT_FALSE(std::filesystem::exists(socketPath("in_", self)));
    EXPECT_FALSE(std::filesystem::exists(socketPath("out_", self)));
}

TEST_F(PipeServerSocketsTest, ARefusedFrameClosesTheConnectionOnceAndTheGameConnectsAgain) {
    ASSERT_TRUE(server.createPipes("B00B", self, bridgeFolder()));
    CapturedLines log;
    // One length is too small and one is huge: 3 in little-endian order, and four FF bytes, which
    // are 4294967295 unsigned or -1 signed. Neither may be waited for or allocated.
    for (const char* length : {"\x03\x00\x00\x00", "\xff\xff\xff\xff"}) {
        // The count of 4 is needed because the first literal holds zero bytes, at which a plain
        // conversion would stop.
        SCOPED_TRACE(::testing::PrintToString(std::string(length, 4)));
        int out = connectTo(socketPath("out_", self));
        int in = connectTo(socketPath("in_", self));
        ASSERT_GE(out, 0);
        ASSERT_GE(in, 0);
        ASSERT_TRUE(eventually([&] { return server.isConnected(); }));
        // A damaged length field, then a frame the game sends after it.
        ASSERT_EQ(::send(out, length, 4, MSG_NOSIGNAL), 4);
        VantorServicesTransport::SocketChannel toServer(out);
        // This frame is well formed, but it follows a length that cannot be believed, so the
        // server has no way to tell where it starts. It must be dropped with the connection, never
        // delivered.
        ASSERT_EQ(VantorServicesTransport::writeMessage(toServer, "lost"),
                  VantorServicesTransport::WriteStatus::Ok);
        ASSERT_TRUE(eventually([&] {
            EXPECT_EQ(server.read(), "");
            return !server.isConnected();
        }));
        for (int pass = 0; pass < 5; ++pass) {
            EXPECT_EQ(server.read(), "");
            // The second read runs only if the server counts as connected again; even then "lost"
            // must not turn up.
            EXPECT_FALSE(server.isConnected() && server.read() == "lost");
        }
        // The server has closed its end: the game sees its connection end.
        char byte = 0;
        // recv gives 0 once the other end has closed. With MSG_DONTWAIT it gives -1 while there is
        // nothing to read, so the poll goes on instead of blocking.
        ASSERT_TRUE(eventually([&] { return ::recv(in, &byte, 1, MSG_DONTWAIT) == 0; }));
        ::close(out);
        ::close(in);
    }
    // Two rounds with one line each.
    EXPECT_EQ(linesWith(log, "PipeServer refused a frame from the game"), 2u);
    EXPECT_EQ(linesWith(log, "unknown failure on read"), 0u);

    // The game's next connection carries its frames.
    int out = connectTo(socketPath("out_", self));
    // Connected without another createPipes, as in the second round above: the server must go on
    // listening under the same names after a refusal.
    int in = connectTo(socketPath("in_", self));
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    ASSERT_TRUE(eventually([&] { return server.isConnected(); }));
    VantorServicesTransport::SocketChannel toServer(out);
    ASSERT_EQ(VantorServicesTransport::writeMessage(toServer, "exit notice"),
              VantorServicesTransport::WriteStatus::Ok);
    std::string got;
    ASSERT_TRUE(eventually([&] {
        got = server.read();
        return !got.empty();
    }));
    EXPECT_EQ(got, "exit notice");
    ::close(out);
    ::close(in);
    server.close();
}

TEST_F(PipeServerSocketsTest, AStrangerIsRefusedWithOneLine) {
    // The pipes are meant for another process (pid 1); this one is a stranger.
    ASSERT_TRUE(server.createPipes("B00B", 1, bridgeFolder()));
    CapturedLines log;
    // The connect itself succeeds, since the kernel completes it for a listening socket before the
    // server sees who is calling. The refusal shows only afterwards, as the end of the connection.
    int out = connectTo(socketPath("out_", 1));
    ASSERT_GE(out, 0);
    char byte = 0;
    // The server closes the stranger's connection.
    EXPECT_EQ(::recv(out, &byte, 1, 0), 0);
    ::close(out);
    EXPECT_FALSE(server.isConnected());
    // Checked without polling, right after recv has seen the end, so the server must log the
    // refusal before it closes the connection.
    EXPECT_EQ(linesWith(log, "PipeServer refused a connection"), 1u);
    server.close();
}

TEST_F(PipeServerSocketsTest, CloseReleasesAServerWaitingForItsGame) {
    ASSERT_TRUE(server.createPipes("B00B", self, bridgeFolder()));
    // Only "out_" is connected: the server waits on "in_" when it is closed.
    int out = connectTo(socketPath("out_", self));
    ASSERT_GE(out, 0);
    // Must return although "in_" never gets its client; nothing here limits the wait.
    server.close();
    EXPECT_FALSE(server.isConnected());
    ::close(out);
}

TEST_F(PipeServerSocketsTest, PipesThatCannotBeCreatedAreLogged) {
    CapturedLines log;
    ASSERT_TRUE(server.createPipes("B00B", self, bridgeFolder()));
    // A second server for the same game: the names are taken.
    PipeServerPosix second;
    EXPECT_FALSE(second.createPipes("B00B", self, bridgeFolder()));
    // Two lines, as many as there are sockets to create.
    EXPECT_EQ(linesWith(log, "PipeServer could not create the pipe"), 2u);
    second.close();
    // A server may delete only the sockets it made: closing the second one must leave those of the
    // first in place.
    EXPECT_TRUE(std::filesystem::exists(socketPath("in_", self)));
    server.close();

    // A folder others may enter is not used.
    ::chmod(bridgeFolder().native().c_str(), 0755);
    // The folder outlived the first server's close(), and its mode is now 0755. The server must
    // refuse it as it stands and not set the mode right.
    PipeServerPosix third;
    EXPECT_FALSE(third.createPipes("B00B", self, bridgeFolder()));
    EXPECT_EQ(linesWith(log, "PipeServer will not use the folder " + bridgeFolder().native() +
                                 ": its mode is 0755, not 0700"),
              1u);

    // A name too long for a socket.
    PipeServerPosix fourth;
    EXPECT_FALSE(fourth.createPipes(std::string(200, 'n'), self, bridgeFolder()));
}

// Someone else's folder in the bridge folder's place: a link to an open
// folder, a folder open to all, a folder of another user.
struct PlantedFolder {
    const char* name;
    // Giving a folder to another user takes root, so such a case is skipped for anyone else.
    bool needsRoot;
    // Builds the planted folder at the bridge folder's path; elsewhere is a spare path for a link
    // to point to. A plain function pointer is enough because the lambdas capture nothing.
    void (*plant)(const std::filesystem::path& at, const std::filesystem::path& elsewhere);
    // The end of the expected log line, so a refusal for a different reason fails the test.
    const char* reason;
};

TEST_F(PipeServerSocketsTest, APlantedFolderIsNeverUsedAndNothingIsMadeInIt) {
    namespace fs = std::filesystem;
    const PlantedFolder cases[] = {
        {"a link to an open folder", false,
         [](const fs::path& at, const fs::path& elsewhere) {
             // The target is open to all as well, yet the expected reason is the link: it has to
             // be noticed on the path itself, before the target's mode counts.
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms::all);
             fs::create_directory_symlink(elsewhere, at);
         },
         "it is a link"},
        {"a folder open to all", false,
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             // Set separately, because the mode of a newly created folder is reduced by the umask.
             // The log line expects exactly 0777.
             fs::permissions(at, fs::perms::all);
         },
         "its mode is 0777, not 0700"},
        {"a folder of another user", true,
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             // The mode is the accepted 0700, which leaves the owner as the one thing wrong.
             fs::permissions(at, fs::perms::owner_all);
             // A failed ASSERT returns from this lambda only; the loop that called it goes on.
             ASSERT_EQ(::chown(at.c_str(), 4242, 4242), 0);
         },
         "it belongs to user id 4242"},
    };
    for (const PlantedFolder& planted : cases) {
        SCOPED_TRACE(planted.name);
        if (planted.needsRoot && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << planted.name
                      << ": only root can make a folder of another user\n";
            continue;
        }
        const fs::path at = bridgeFolder().native();
        const fs::path elsewhere = (root.get() / "elsewhere").native();
        // Clears what the case before left behind. Removing a link does not touch its target, so
        // elsewhere is removed separately.
        fs::remove_all(at);
        fs::remove_all(elsewhere);
        planted.plant(at, elsewhere);
        CapturedLines log;
        PipeServerPosix refused;
        EXPECT_FALSE(refused.createPipes("B00B", self, bridgeFolder()));
        EXPECT_EQ(linesWith(log, "PipeServer will not use the folder " + at.string() + ": " +
                                     planted.reason),
                  1u);
        refused.close();
        // Sockets made through a link would land in its target, so that is the folder to look
        // into.
        const fs::path used = fs::is_symlink(at) ? elsewhere : at;
        EXPECT_TRUE(fs::is_empty(used)) << "no socket was made in it";
    }
}

// The folder is made beforehand with the accepted mode 0700, so the taken name is the only
// obstacle left. The other program listens, so its socket is in use and not a leftover file that
// might be replaced.
TEST_F(PipeServerSocketsTest, ANameAnotherProgramListensOnIsReportedAndLeftAlone) {
    ::mkdir(bridgeFolder().native().c_str(), 0700);
    // Another program of the user got there first and listens on the name.
    int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath("in_", self).c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);

    CapturedLines log;
    EXPECT_FALSE(server.createPipes("B00B", self, bridgeFolder()));
    EXPECT_EQ(linesWith(log, "PipeServer could not create the pipe " + socketPath("in_", self) +
                                 ": another program already listens on it"),
              1u);
    server.close();
    // Its socket is still there and still its own.
    const int client = connectTo(socketPath("in_", self));
    EXPECT_GE(client, 0);
    // A successful connect shows only that something listens on the name. Accepting the connection
    // on squatter shows that it is still the first program's socket.
    const int accepted = ::accept4(squatter, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE(accepted, 0);
    ::close(accepted);
    ::close(client);
    ::close(squatter);
}

}  // namespace
