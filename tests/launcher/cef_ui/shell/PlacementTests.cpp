// Window placement arithmetic and the stored record, without a display.

#include <gtest/gtest.h>

#include "launcher/cef_ui/shell/WindowPlacement.h"

namespace {

using client::ScreenInfo;
using client::ScreenRect;
using client::WindowKind;
using client::WindowPlacement;

// Describes one display with its corner at 0, 0. Both the primary and the virtual size come from
// the arguments, and the work-area lookup ignores the point it is asked about, so a window far off
// the screen still gets this display's area.
ScreenInfo screen(int width, int height, int dpi = 96) {
    ScreenInfo info;
    info.dpiX = dpi;
    info.dpiY = dpi;
    info.primaryWidth = width;
    info.primaryHeight = height;
    info.virtualScreen = {0, 0, width, height};
    // A panel along the top: the work area starts below it.
    info.nearestWorkArea = [width, height](int, int) {
        // The last two numbers are the right and bottom edges, not a size: at 1280 x 800 the area
        // is 770 high. With 0 x 0 the bottom edge lies above the top one, so no area is left to
        // fit into.
        return std::optional<ScreenRect>(ScreenRect{0, 30, width, height});
    };
    return info;
}

// The length is passed along because a record contains zero bytes, at which a plain C string would
// end.
std::string bytesOf(const WindowPlacement& p) {
    auto raw = client::encodePlacement(p);
    return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

TEST(Placement, FirstStartDefaults) {
    auto main = client::placementForScreens(WindowKind::Main, std::nullopt, screen(1920, 1080));
    // Centred on the whole screen, not on the work area: (1920 - 1000) / 2 = 460 and (1080 - 600)
    // / 2 = 240. Centring in the work area would give 255 from the top.
    EXPECT_EQ(main, (WindowPlacement{WindowKind::Main, 460, 240, 1000, 600, false}));
    auto log = client::placementForScreens(WindowKind::Log, std::nullopt, screen(1920, 1080));
    // Top-left, moved into the work area.
    EXPECT_EQ(log, (WindowPlacement{WindowKind::Log, 0, 30, 1000, 600, false}));
    // 144 DPI is 1.5 times 96, so the default 1000 x 600 grows to 1500 x 900.
    auto hiDpi = client::defaultWindowPlacement(WindowKind::Main, screen(3000, 2000, 144));
    EXPECT_EQ(hiDpi.width, 1500);
    EXPECT_EQ(hiDpi.height, 900);
    // The window is given by its left, top, right and bottom edges, in the screen's own pixels.
    // The record holds the size at 96 DPI, so 1500 / 1.5 gives 1000 and 900 / 1.5 gives 600.
    auto stored = client::placementToStore(WindowKind::Main, 10, 20, 10 + 1500, 20 + 900, false,
                                           screen(3000, 2000, 144));
    EXPECT_EQ(stored.width, 1000);
    EXPECT_EQ(stored.height, 600);
}

TEST(Placement, RecordBytesAreLittleEndianAndTwentyFourLong) {
    WindowPlacement p{WindowKind::XalLogin, -5, 300, 1200, 700, true};
    std::string bytes = bytesOf(p);
    // Six fields of four bytes, low byte first: the kind, left, top, width, height and the flag.
    // -5 is FB FF FF FF in two's complement, 300 is 0x12C, 1200 is 0x4B0 and 700 is 0x2BC.
    const unsigned char expected[24] = {3,    0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0,
                                        0xB0, 4, 0, 0, 0xBC, 2,    0,    0,    1,    0, 0, 0};
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected), 24));
    EXPECT_EQ(client::decodePlacement(bytes), p);
    // The length must match exactly: 23 bytes and 25 bytes are both refused.
    EXPECT_FALSE(client::decodePlacement(bytes.substr(0, 23)));
    EXPECT_FALSE(client::decodePlacement(bytes + "x"));
}

TEST(Placement, StoredRecordsAreMadeValidForTheScreens) {
    struct Case {
        const char* what;
        WindowPlacement stored;
        ScreenInfo screens;
        WindowPlacement expected;
    };
    // A window past the far edges is pushed back until it touches them: 1920 - 1200 = 720 and 1080
    // - 700 = 380. One that is too large shrinks to the work area, 800 - 30 = 770 high. Scaling by
    // DPI comes with the move below the panel, so 0, 0 becomes 0, 30.
    const Case cases[] = {
        {"kept as stored",
         {WindowKind::Main, 100, 100, 1200, 700, false},
         screen(1920, 1080),
         {WindowKind::Main, 100, 100, 1200, 700, false}},
        {"below the minimum",
         {WindowKind::Main, 100, 100, 800, 500, false},
         screen(1920, 1080),
         {WindowKind::Main, 100, 100, 1000, 600, false}},
        {"on a monitor no longer there",
         {WindowKind::Main, 3000, 1500, 1200, 700, true},
         screen(1920, 1080),
         {WindowKind::Main, 720, 380, 1200, 700, true}},
        {"larger than a smaller screen",
         {WindowKind::Log, 50, 50, 1600, 1000, false},
         screen(1280, 800),
         {WindowKind::Log, 0, 30, 1280, 770, false}},
        {"scaled to the screen's DPI",
         {WindowKind::Main, 0, 0, 1000, 600, false},
         screen(3000, 2000, 144),
         {WindowKind::Main, 0, 30, 1500, 900, false}},
        // A display whose monitor is still 0 x 0 (Broadway before its first
        // client): nothing to fit into, so the window keeps a usable size.
        {"on a monitor of 0 x 0",
         {WindowKind::Main, 100, 100, 1200, 700, false},
         screen(0, 0),
         {WindowKind::Main, 100, 100, 1200, 700, false}},
        {"a title bar's record on a monitor of 0 x 0",
         {WindowKind::Main, -20, 0, 185, 1, false},
         screen(0, 0),
         {WindowKind::Main, 0, 0, 1000, 600, false}},
    };
    for (const auto& c : cases) {
        std::string bytes = bytesOf(c.stored);
        // Each record goes in as encoded bytes, so the cases cover decoding as well as fitting.
        EXPECT_EQ(client::placementForScreens(c.stored.kind, bytes, c.screens), c.expected)
            << c.what;
    }
    // The kind comes from the request, and a malformed record gives the
    // default.
    std::string logRecord = bytesOf({WindowKind::Log, 100, 100, 1200, 700, false});
    EXPECT_EQ(client::placementForScreens(WindowKind::Main, logRecord, screen(1920, 1080)).kind,
              WindowKind::Main);
    // Five bytes cannot be a record, so the result must equal that of having no record at all.
    EXPECT_EQ(
        client::placementForScreens(WindowKind::Main, std::string("short"), screen(1920, 1080)),
        client::placementForScreens(WindowKind::Main, std::nullopt, screen(1920, 1080)));
}

TEST(Placement, AWindowOnUnknownScreensOpensAtItsSizeAndIsNotKept) {
    // Centring on a 0 x 0 screen would put the corner at -500, -300; the window is expected at 0,
    // 0 instead.
    EXPECT_EQ(client::placementForScreens(WindowKind::Main, std::nullopt, screen(0, 0)),
              (WindowPlacement{WindowKind::Main, 0, 0, 1000, 600, false}));
    EXPECT_FALSE(client::screensAreKnown(screen(0, 0)));
    EXPECT_TRUE(client::screensAreKnown(screen(1920, 1080)));
    // A size below the 1000 x 600 minimum does not by itself stop a record from being kept, as 800
    // x 560 shows. Unknown screens do, even for a window of good size, and so does a height of 1
    // on a known screen.
    const struct {
        const char* what;
        WindowPlacement stored;
        ScreenInfo screens;
        bool kept;
    } cases[] = {
        {"a used window", {WindowKind::Main, 100, 100, 1000, 600, false}, screen(1920, 1080), true},
        {"a small screen's window",
         {WindowKind::Main, 0, 0, 800, 560, false},
         screen(800, 600),
         true},
        {"screens of 0 x 0", {WindowKind::Main, 0, 0, 1000, 600, false}, screen(0, 0), false},
        {"a title bar only", {WindowKind::Main, 0, 0, 185, 1, false}, screen(1920, 1080), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::worthStoring(c.stored, c.screens), c.kept) << c.what;
    }
}

}  // namespace
