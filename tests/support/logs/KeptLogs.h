#pragma once
// Keeping what tests log for the secrets check. With VANTOR_KEEP_TEST_LOGS set
// to a folder, the launcher's log lines that no test collected (the log's
// start-up buffer) are appended there after each test, and fixtures hand the
// log files of the folders they remove to keepLogFiles first. Without it
// nothing is kept. Any thread; copies never fail a test.

#include <filesystem>
#include <optional>

namespace vantor::test {

// The folder named by VANTOR_KEEP_TEST_LOGS, when it names one.
std::optional<std::filesystem::path> keptLogsFolder();

// Copies every file below `root` whose name holds "log" into the kept-logs
// folder (under a name of its own); nothing when no folder is set.
void keepLogFiles(const std::filesystem::path& root);

}  // namespace vantor::test
