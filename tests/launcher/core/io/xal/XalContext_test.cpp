/*
 * Calls the context's storage and show-URL hooks directly, in place of XAL, and judges them by
 * files, window answers and log lines. The operation handle passed in belongs to no started
 * operation, so the tests never look at a completion result. Windows come from a factory given to
 * the context; the context attaches a delegate to the window, and the test then plays the browser
 * by reporting navigations.
 */
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "launcher/core/io/xal/XalContext.h"
#include "tests/launcher/core/io/xal/XalTestSupport.h"

namespace {

// A window the test drives by hand, standing for the browser's UI thread.
class ManualWebView : public client::XalWebView {};

class XalContextTest : public xaltest::XalFixture {
protected:
    std::shared_ptr<io::XalContext> makeContext(io::XalWebViewFactory factory,
                                                std::function<void()> clearCookies = {}) {
        return std::make_shared<io::XalContext>(fs, temp.root(), std::move(factory),
                                                std::move(clearCookies), settings());
    }
    // XAL rejects the completion of an operation it did not start, so the
    // hooks can be called directly and judged by their effects.
    XalPlatformOperation unknownOperation = reinterpret_cast<XalPlatformOperation>(~0ull);
};

TEST_F(XalContextTest, StorageKeysThatWouldLeaveTheFolderAreRefused) {
    // The context works in a subfolder, so a key that climbed out with "../" would leave its file
    // in the temporary root, where the test can look for it.
    auto inner = temp.mkdir("work");
    auto context = std::make_shared<io::XalContext>(fs, inner, io::XalWebViewFactory{},
                                                    std::function<void()>{}, settings());
    const char data[] = "secret";
    // Besides parent steps, both kinds of slash, a drive-like colon and the empty key are refused.
    // The length 6 covers "secret" without its terminating zero.
    for (const char* key : {"../escaped", "..", "sub/key", "sub\\key", "C:key", ""}) {
        io::XalContext::onStorageWrite(context.get(), 0, unknownOperation, key, 6, data);
        io::XalContext::onStorageRead(context.get(), 0, unknownOperation, key);
        io::XalContext::onStorageClear(context.get(), 0, unknownOperation, key);
    }
    EXPECT_FALSE(temp.has(temp / "escaped"));
    EXPECT_FALSE(temp.has(inner / "sub"));
    std::error_code ec;
    auto listing = fs.directory_iterator(inner, ec);
    ASSERT_NE(listing, nullptr);
    std::string name;
    // The first step of the listing must already find no entry; otherwise the message shows the
    // name of the stray file.
    EXPECT_FALSE(listing->next(ec, name)) << name;

    // The same call with an ordinary key does write, which shows that the refusals above were due
    // to the keys and not to the unknown operation.
    io::XalContext::onStorageWrite(context.get(), 0, unknownOperation, "plain.key", 6, data);
    EXPECT_EQ(temp.read(inner / "plain.key"), "secret");
    struct stat info {};
    ASSERT_EQ(::stat((inner / "plain.key").native().c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(XalContextTest, TheDelegateFollowsTheWindowUntilItsOperationCompletes) {
    auto window = std::make_shared<ManualWebView>();
    std::string askedFor;
    // The factory hands out the window the test already holds, so the delegate attached by the
    // context can be driven from here.
    auto context = makeContext([&](const std::string& start) {
        askedFor = start;
        return window;
    });
    io::XalContext::onShowUrl(context.get(), 0, unknownOperation, "https://id.example/start",
                              "https://id.example/end", XalShowUrlType::Normal);
    EXPECT_EQ(askedFor, "https://id.example/start");

    // True tells the window to close. The end address matches despite an added query and fragment,
    // while the same path on another host does not.
    EXPECT_FALSE(window->navigated("https://id.example/start"));
    EXPECT_FALSE(window->navigated("https://other.example/end"));
    EXPECT_TRUE(window->navigated("https://id.example/end?code=1#top"));
    window->completed();
    // Completed: whatever comes later closes the window and changes nothing.
    EXPECT_TRUE(window->navigated("https://id.example/start"));
    window->completed();
    window->canceled();
}

TEST_F(XalContextTest, AWindowWithoutDelegateClosesAndReports) {
    CapturedLines log;
    ManualWebView window;
    EXPECT_TRUE(window.navigated("https://id.example/start"));
    window.completed();
    window.canceled();
    // One line for each of the three calls, since without a delegate each of them reports the
    // error.
    EXPECT_EQ(xaltest::countLines(log, "XalWebView error: delegate has not been initialized!"), 3u);
}

TEST_F(XalContextTest, CookieRemovalOpensNoWindow) {
    std::atomic<int> clears{0};
    std::atomic<int> windows{0};
    auto context = makeContext(
        [&](const std::string&) {
            ++windows;
            return std::make_shared<ManualWebView>();
        },
        [&] { ++clears; });
    // Cookie removal comes through the same hook as a sign-in, with empty addresses. It must run
    // the callback once and leave the window factory alone.
    io::XalContext::onShowUrl(context.get(), 0, unknownOperation, "", "",
                              XalShowUrlType::CookieRemoval);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(windows, 0);
}

}  // namespace
