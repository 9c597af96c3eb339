// WebKit may be used only from the UI thread: an entry point of the browser
// layer called from another thread stops a debug build at once, naming the
// entry point; from the UI thread the same call goes through.

#include <gtest/gtest.h>

#include <thread>

#include "launcher/cef_ui/layer/CefRequestContext.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"

namespace {

bool deleteAllCookies() {
    auto manager = CefRequestContext::GetGlobalContext()->GetDefaultCookieManager(nullptr);
    return manager && manager->DeleteCookies("", "", nullptr);
}

class UiThreadGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef NDEBUG
        GTEST_SKIP() << "release builds do not check the calling thread";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(UiThreadGuardTest, AnEntryPointCalledOffTheUiThreadStopsTheProgram) {
    EXPECT_DEATH(
        {
            cef_layer::TaskRuntime::start();
            std::thread([] { deleteAllCookies(); }).join();
        },
        "Browser layer called off the UI thread: CefCookieManager::DeleteCookies");
}

TEST_F(UiThreadGuardTest, OnTheUiThreadOrWithTheLayerStoppedTheCallGoesThrough) {
    // No web context runs here, so the deletion itself is refused.
    std::thread([] { EXPECT_FALSE(deleteAllCookies()); }).join();
    cef_layer::TaskRuntime::start();
    EXPECT_FALSE(deleteAllCookies());
    cef_layer::TaskRuntime::stop();
}

}  // namespace
