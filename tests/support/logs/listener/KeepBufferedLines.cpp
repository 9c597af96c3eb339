// The test event listener that keeps the launcher's uncollected log lines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/src/utils/logging/LogDestinations.h"
#include "tests/support/logs/KeptLogs.h"

namespace vantor::test {

namespace {

// Appends the lines the launcher's log still buffers: those of a test that
// installed no sink of its own, which would otherwise vanish unread.
class KeepBufferedLines final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const auto folder = keptLogsFolder();
        const auto log = logging::currentLogSystem();
        if (!folder || !log) {
            return;
        }
        const auto lines = log->takeStartupBuffer();
        if (lines.empty()) {
            return;
        }
        std::ofstream out(*folder / ("lines-" + std::to_string(::getpid()) + ".log"),
                          std::ios::app);
        out << "== " << test.test_suite_name() << "." << test.name() << '\n';
        for (const auto& line : lines) {
            out << line << '\n';
        }
    }
};

[[maybe_unused]] const bool registered = [] {
    if (std::getenv("VANTOR_KEEP_TEST_LOGS") != nullptr) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new KeepBufferedLines);
    }
    return true;
}();

}  // namespace

}  // namespace vantor::test
