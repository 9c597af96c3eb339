// The route without a display: the launcher draws through broadwayd, and a
// headless Chromium loads the address a person would open. The page must
// fill the window at the window's size, not a title bar or a narrow column.
#include <cairo.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/core/controller/LauncherType.h"
#include "tests/fixtures/child_processes/EndWithParent.h"
#include "tests/fixtures/xvfb/XvfbDisplay.h"
#include "tests/ui/pages/PageFixture.h"

extern char** environ;

namespace page_test {
namespace {

// A loopback port nobody listens on now.
int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

bool accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// broadwayd, ending with this process: GTK keeps its connection to the
// display for the process's life and ends the process when it loses it, so
// one broadwayd serves every test of the program (repeated runs included).
struct Broadway {
    pid_t pid = -1;
    int port = 0;
    std::string display;
};

Broadway& broadway() {
    static Broadway running;
    return running;
}

pid_t spawnBroadway(int port, const std::string& display) {
    const std::string portText = std::to_string(port);
    const char* argv[] = {"broadwayd",      "--address",     "127.0.0.1", "--port",
                          portText.c_str(), display.c_str(), nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        test_fixtures::endWithParent(parent);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    return pid;
}

class BroadwayPageTest : public PageTest {
protected:
    void SetUp() override {
        for (const char* program : {"broadwayd", "chromium"}) {
            if (std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) != 0) {
                GTEST_SKIP() << program << " is not installed (scripts/install-deps adds it)";
            }
        }
        // The display fixture picks X11 when it first runs: it runs now, and
        // GTK of this process then draws on Broadway from its start on.
        test_fixtures::ensureXvfbDisplay();
        PageTest::SetUp();
        pageSetUp_ = true;
        // broadwayd's socket goes below the cache folder the first test's
        // fixture chose; GTK stays connected to it after that folder goes.
        for (int attempt = 0; attempt < 20 && broadway().pid <= 0; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(startBroadway(attempt));
        }
        ASSERT_GT(broadway().pid, 0) << "broadwayd found no free display";
        port_ = broadway().port;
        ::setenv("GDK_BACKEND", "broadway", 1);
        ::setenv("BROADWAY_DISPLAY", broadway().display.c_str(), 1);
        ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    }

    // One broadwayd on a display and port nobody else uses; it ends at once
    // when they are taken, and the next attempt picks others.
    void startBroadway(int attempt) {
        const int port = freePort();
        ASSERT_NE(port, 0);
        const std::string display = ":" + std::to_string(100 + (::getpid() + attempt * 37) % 800);
        const pid_t started = spawnBroadway(port, display);
        ASSERT_GT(started, 0);
        bool ended = false;
        waitFor(
            [&] {
                ended = ::waitpid(started, nullptr, WNOHANG) == started;
                return ended || accepts(port);
            },
            "broadwayd listening or ending");
        if (!ended) {
            broadway() = Broadway{started, port, display};
        }
    }

    // broadwayd stays for the next test and ends with the program.
    void TearDown() override {
        if (pageSetUp_) {
            PageTest::TearDown();
        }
    }

    // What a person opening the address sees, in a window of 1280 x 800.
    std::filesystem::path screenshot(const std::string& name) {
        std::filesystem::create_directories(PAGE_ARTEFACTS);
        const std::filesystem::path file = std::filesystem::path(PAGE_ARTEFACTS) / (name + ".png");
        std::filesystem::remove(file);
        // A clean environment: the sanitizer runtime this process preloads
        // into its web processes is not the browser's.
        const char* path = std::getenv("PATH");
        const pid_t browser =
            spawn({"env", "-i", std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                   "HOME=" + (folder / "chromium-home").string(), "chromium", "--headless",
                   "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--user-data-dir=" + (folder / "chromium").string(), "--window-size=1280,800",
                   "--timeout=6000", "--screenshot=" + file.string(),
                   "http://127.0.0.1:" + std::to_string(port_) + "/"});
        EXPECT_GT(browser, 0);
        int status = 0;
        // The UI thread keeps drawing while the browser looks.
        waitFor([&] { return ::waitpid(browser, &status, WNOHANG) == browser; },
                "the headless browser's screenshot");
        return file;
    }

    int port_ = 0;
    bool pageSetUp_ = false;
};

// How many pixels of a row have the page's own colours (its background or a
// card), that is how wide the laid-out page is on the screen.
int pageWidthOnRow(cairo_surface_t* picture, int row) {
    const unsigned char* line =
        cairo_image_surface_get_data(picture) + row * cairo_image_surface_get_stride(picture);
    int count = 0;
    for (int x = 0; x < cairo_image_surface_get_width(picture); ++x) {
        // Native-endian 0xAARRGGBB.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, line + 4 * x, 4);
        const std::uint32_t rgb = pixel & 0xFFFFFFu;
        count += rgb == 0x1E1E1Eu || rgb == 0x272B33u ? 1 : 0;
    }
    return count;
}

TEST_F(BroadwayPageTest, TheWholePageShowsAtTheWindowsSize) {
    startLauncher(controller::launcherTypeQuellmar);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "quellmar-launcher"));
    // The page is laid out at the window's width, not squeezed.
    EXPECT_EQ(evaluate("window.innerWidth >= 900 && window.innerHeight >= 500"), "true")
        << evaluate("window.innerWidth + 'x' + window.innerHeight");

    // The browser draws what broadwayd sends after its page has loaded: a
    // picture taken before that is taken again, a bounded number of times.
    std::filesystem::path file;
    int widest = 0;
    for (int attempt = 0; attempt < 10 && widest < 900; ++attempt) {
        file = screenshot("broadway-quellmar-launcher");
        cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
        const bool read = cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
                          cairo_image_surface_get_format(picture) != CAIRO_FORMAT_INVALID;
        if (read) {
            cairo_surface_flush(picture);
            const int height = cairo_image_surface_get_height(picture);
            for (int row = height / 4; row < height * 3 / 4; row += 10) {
                widest = std::max(widest, pageWidthOnRow(picture, row));
            }
        }
        cairo_surface_destroy(picture);
        ASSERT_TRUE(read) << "no picture in " << file;
    }
    EXPECT_GE(widest, 900) << "the page's area is " << widest << " pixels wide in " << file;
}

}  // namespace
}  // namespace page_test
