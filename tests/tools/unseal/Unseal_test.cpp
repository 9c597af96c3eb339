/*
 * Runs the unseal tool through the shell and judges it by exit code, output and the files it
 * leaves. One test makes a key pair, builds a log of plain and sealed lines, and opens it with the
 * right key and then with a stranger's. The other makes sure that key generation leaves an
 * existing secret key file as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int exitCode;
    std::string output;
};

// Captures standard output alone; a command whose error text matters adds 2>&1. An exit code of -1
// means that the pipe could not be opened or that the command did not exit normally.
CommandResult run(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return {-1, ""};
    }
    std::string output;
    char buffer[1024];
    // fgets stops at 1023 characters, so a longer line arrives in pieces and is joined here.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string readFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

class UnsealTool : public ::testing::Test {
protected:
    test_support::TempFolder folder_{"unseal_test"};
    // Refers into folder_, which must therefore be declared first.
    const fs::path& dir_ = folder_.root();
};

TEST_F(UnsealTool, OpensTheSealedLinesOfALogAndKeepsTheOthers) {
    fs::path publicKey = dir_ / "key.pub";
    fs::path secretKey = dir_ / "key.sec";
    CommandResult keygen = run(std::string(UNSEAL_TOOL) + " --keygen " + publicKey.string() + " " +
                               secretKey.string());
    ASSERT_EQ(keygen.exitCode, 0);
    // Read and write for the owner and nothing else, that is mode 0600.
    EXPECT_EQ(fs::status(secretKey).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::string recipient = readFirstLine(publicKey);
    ASSERT_EQ(recipient.size(), 64u);
    EXPECT_EQ(keygen.output, recipient + "\n");

    fs::path log = dir_ / "launcher_log.txt";
    {
        std::ofstream out(log);
        // This line ends in CR LF, while the expected output below has a bare LF.
        out << "[Info: 2026-12-19 01:02:03.0000000: a.cpp(1)] plain line\r\n";
    }
    for (const char* text : {"user one", "token two"}) {
        // The quotes keep a text with a space one argument to the shell.
        CommandResult sealed =
            run(std::string(SEAL_LINE_FIXTURE) + " " + recipient + " '" + text + "'");
        ASSERT_EQ(sealed.exitCode, 0);
        std::ofstream(log, std::ios::app) << sealed.output;
    }

    CommandResult opened =
        run(std::string(UNSEAL_TOOL) + " " + secretKey.string() + " " + log.string());
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_THAT(opened.output, ::testing::MatchesRegex(
                                   R"(\[Info: [^]]*a\.cpp\(1\)\] plain line
\[Info: [^]]*main\.cpp\([0-9]+\)\] user one
\[Info: [^]]*main\.cpp\([0-9]+\)\] token two
)"));

    fs::path strangerPublic = dir_ / "other.pub";
    fs::path strangerSecret = dir_ / "other.sec";
    ASSERT_EQ(run(std::string(UNSEAL_TOOL) + " --keygen " + strangerPublic.string() + " " +
                  strangerSecret.string())
                  .exitCode,
              0);
    CommandResult refused = run(std::string(UNSEAL_TOOL) + " " + strangerSecret.string() + " " +
                                log.string() + " 2>&1");
    EXPECT_EQ(refused.exitCode, 1);
    // Both sealed lines are counted, the plain one is not.
    EXPECT_THAT(refused.output, ::testing::HasSubstr("2 sealed line(s) could not be opened"));
    EXPECT_THAT(refused.output, ::testing::Not(::testing::HasSubstr("user one")));
}

TEST_F(UnsealTool, KeygenNeverOverwritesAKeyFile) {
    fs::path secretKey = dir_ / "key.sec";
    std::ofstream(secretKey) << "precious\n";
    CommandResult keygen = run(std::string(UNSEAL_TOOL) + " --keygen " +
                               (dir_ / "key.pub").string() + " " + secretKey.string() + " 2>&1");
    EXPECT_EQ(keygen.exitCode, 1);
    EXPECT_EQ(readFirstLine(secretKey), "precious");
}

}  // namespace
