/*
 * Sends log lines to real files in a temporary folder and reads them back while the log is still
 * open. setupFileLog makes a file the destination of the process-wide log, a custom or forwarding
 * sink can take its place, and restoreFileLog goes back to the file. Because that log outlives
 * each test, the first test has to allow for a sink left by another, and TearDown detaches the
 * file before deleting the folder.
 */
#include "common/src/utils/logging/file/FileLog.h"

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace vfs = vantor::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class FileLog : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // create_directory returns false when the name is already taken, so another number is
        // tried; other failures throw and end the loop.
        for (;;) {
            dir_ = std::filesystem::temp_directory_path() /
                   ("file_log_test_" + std::to_string(random()));
            if (std::filesystem::create_directory(dir_)) {
                break;
            }
        }
    }
    void TearDown() override {
        // Let go of the log file, which Windows will not delete while open.
        logging::setupCustomLog([](std::string_view) {});
        // Replacing the sink is not enough, since restoreFileLog can still return to the file
        // after a custom sink.
        logging::detail::setFileWriter({});
        std::filesystem::remove_all(dir_);
    }
    vfs::path logPath(const std::string& relative) const {
        return vfs::path::from_native((dir_ / relative).string());
    }
    // Binary mode keeps a carriage return in the line for IsLine to remove. A file that cannot be
    // opened gives an empty list, so comparisons with expected lines fail.
    std::vector<std::string> fileLines(const std::string& relative) const {
        std::ifstream in(dir_ / relative, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path dir_;
};

// With a carriage return on Windows, where the file is written in text mode.
MATCHER_P(IsLine, suffix, "") {
    // Compares the end of the line only, because the prefix in front of the message varies. The
    // argument is const, hence the copy.
    std::string line = arg;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line.ends_with(suffix);
}

TEST_F(FileLog, BufferedLinesComeFirstInOrderAndOnlyOnce) {
    // With a sink left by an earlier test, the first three lines go there and are not buffered, so
    // the file then holds "four" alone. The value has to be taken before setupFileLog, which
    // installs a sink.
    const bool coreHadNoSink = !logging::isLoggerInstalled();
    LOG_INFO(startup) << "one";
    LOG_INFO(startup) << "two";
    LOG_INFO(startup) << "three";
    // Neither "work" nor "deep" exists yet, so the setup has to create both. The last argument
    // chooses between appending (true) and emptying the file (false).
    logging::setupFileLog(vfs::default_filesystem(), logPath("work/deep/launcher_log.txt"), false);
    EXPECT_TRUE(logging::isLoggerInstalled());
    LOG_WARNING(startup) << "four";
    if (coreHadNoSink) {
        EXPECT_THAT(
            fileLines("work/deep/launcher_log.txt"),
            ElementsAre(IsLine(")] one"), IsLine(")] two"), IsLine(")] three"), IsLine(")] four")));
    } else {
        EXPECT_THAT(fileLines("work/deep/launcher_log.txt"), ElementsAre(IsLine(")] four")));
    }
    // The buffer was used up by the first sink, so a second file starts with the next line logged.
    logging::setupFileLog(vfs::default_filesystem(), logPath("second.txt"), false);
    LOG_INFO(startup) << "five";
    EXPECT_THAT(fileLines("second.txt"), ElementsAre(IsLine(")] five")));
}

TEST_F(FileLog, AppendKeepsTheOldContentAndOverwriteEmptiesIt) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // log opens the file. Its newline makes the appended line start on its own.
    std::ofstream(dir_ / "kept.txt") << "old line\n";
    std::ofstream(dir_ / "emptied.txt") << "old line\n";
    logging::setupFileLog(vfs::default_filesystem(), logPath("kept.txt"), true);
    LOG_INFO(file) << "new";
    logging::setupFileLog(vfs::default_filesystem(), logPath("emptied.txt"), false);
    LOG_INFO(file) << "new";
    EXPECT_THAT(fileLines("kept.txt"), ElementsAre(IsLine("old line"), IsLine(")] new")));
    EXPECT_THAT(fileLines("emptied.txt"), ElementsAre(IsLine(")] new")));
}

TEST_F(FileLog, RestoreFileLogReturnsToTheFileAfterACustomSink) {
    logging::setupFileLog(vfs::default_filesystem(), logPath("restored.txt"), false);
    std::vector<std::string> forwarded;
    // The sink refers to a local vector, so it must be replaced before the test returns;
    // restoreFileLog does that.
    logging::setupCustomLog([&](std::string_view line) { forwarded.emplace_back(line); });
    LOG_INFO(messaging) << "forwarded";
    logging::restoreFileLog();
    LOG_INFO(messaging) << "back in the file";
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_THAT(forwarded[0], EndsWith(")] forwarded"));
    EXPECT_THAT(fileLines("restored.txt"), ElementsAre(IsLine(")] back in the file")));
}

TEST_F(FileLog, ForwardedLinesAreWrittenExactlyAsTheChildFormattedThem) {
    std::vector<std::string> carried;
    // Stands in for the channel between two processes: lines are collected here and later passed
    // to writeForwardedLine, as the receiving side would do. setupFileLog replaces this sink, so
    // carried is no longer added to while the loop reads it.
    logging::forwardLinesTo([&](std::string_view line) { carried.emplace_back(line); });
    LOG_INFO(messaging) << "from the renderer";
    ASSERT_EQ(carried.size(), 1u);
    logging::setupFileLog(vfs::default_filesystem(), logPath("browser.txt"), false);
    for (const std::string& line : carried) {
        logging::writeForwardedLine(line);
    }
    EXPECT_THAT(fileLines("browser.txt"), ElementsAre(IsLine(carried[0])));
}

TEST_F(FileLog, UnopenableFileLosesLinesQuietly) {
    // A regular file stands where the log path needs a folder, so the open must fail. Setup and
    // logging carry on without an error, and the file in the way keeps its content.
    std::ofstream(dir_ / "plain") << "a file, not a folder\n";
    logging::setupFileLog(vfs::default_filesystem(), logPath("plain/launcher_log.txt"), false);
    LOG_ERROR(file) << "nowhere to go";
    std::stringstream content;
    content << std::ifstream(dir_ / "plain").rdbuf();
    EXPECT_EQ(content.str(), "a file, not a folder\n");
}

TEST_F(FileLog, LinesOfManyThreadsStayWholeInTheFile) {
    logging::setupFileLog(vfs::default_filesystem(), logPath("threads.txt"), false);
    std::vector<std::thread> threads;
    // Each thread repeats a letter of its own, thread 3 writing "t3 " and a hundred times "d", so
    // text mixed in from another thread shows up. The offsets used below need thread numbers of
    // one digit.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                LOG_INFO(thread) << "t" << t << " " << std::string(100, static_cast<char>('a' + t));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = fileLines("threads.txt");
    // 6 threads with 200 lines each.
    ASSERT_EQ(lines.size(), 1200u);
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t start = line.find(")] t");
        ASSERT_NE(start, std::string::npos) << line;
        // From start, ")] t" takes offsets 0 to 3, the thread digit is at 4, a space at 5 and the
        // letters begin at 6. Digit '3' gives 'a' + 3 = 'd'.
        char tag = static_cast<char>('a' + (line[start + 4] - '0'));
        EXPECT_EQ(line.substr(start + 6), std::string(100, tag));
    }
}

}  // namespace
