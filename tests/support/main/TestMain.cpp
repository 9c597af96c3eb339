// Runs the tests of one executable, each from the same process state: the
// process-wide stores are reset before every test, so a test passes alone,
// after any other, shuffled or repeated.

#include <gtest/gtest.h>

#include "common/src/utils/processstores/ProcessStores.h"
#include "tests/support/main/NoDialogs.h"

namespace {

class ResetProcessStores : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { process_stores::resetProcessStores(); }
};

}  // namespace

int main(int argc, char** argv) {
    test_main::keepDialogsOff();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetProcessStores);
    return RUN_ALL_TESTS();
}
