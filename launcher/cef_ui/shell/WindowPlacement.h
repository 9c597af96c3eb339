#pragma once
// Where a window of each kind opens: the 24-byte record kept per kind in the
// registry layer, with its defaults, minimum size and fitting to the
// screens. The arithmetic is pure (any thread); reading the screens and the
// registry is the caller's (UI thread).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace client {

enum class WindowKind : std::uint32_t {
    Main = 0,
    Log = 1,
    Dev = 2,
    XalLogin = 3,
};

// The registry value name of a kind ("launcher_pos", "log_pos", "dev_pos",
// "xal_login").
std::u16string placementValueName(WindowKind kind);

// In memory the width and height are in screen pixels; stored, at 96 DPI.
struct WindowPlacement {
    WindowKind kind = WindowKind::Main;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What placement needs to know of the screens.
struct ScreenInfo {
    std::int32_t dpiX = 96;
    std::int32_t dpiY = 96;
    std::int32_t primaryWidth = 0;
    std::int32_t primaryHeight = 0;
    // The bounding box of every monitor.
    ScreenRect virtualScreen;
    // The work area of the monitor nearest to a point, when known.
    std::function<std::optional<ScreenRect>(std::int32_t x, std::int32_t y)> nearestWorkArea;
};

// The little-endian record: kind, x, y, width, height (signed 32-bit, the
// size at 96 DPI), the maximised byte and three reserved bytes.
std::array<unsigned char, 24> encodePlacement(const WindowPlacement& stored);
std::optional<WindowPlacement> decodePlacement(std::string_view bytes);

// False while every monitor is 0 x 0 or none is known (a Broadway display
// before its first client): nothing can be fitted to such screens.
bool screensAreKnown(const ScreenInfo& screens);
// Whether a record taken from a window is one to keep: the screens were known
// and the window had a usable size.
bool worthStoring(const WindowPlacement& stored, const ScreenInfo& screens);

WindowPlacement defaultWindowPlacement(WindowKind kind, const ScreenInfo& screens);
void enforceMinimumWindowSize(WindowPlacement& placement, const ScreenInfo& screens);
void fitPlacementToMonitor(WindowPlacement& placement, const ScreenInfo& screens);

// A stored record (or none) made ready for the screens: scaled to their DPI,
// at least the minimum size, inside the nearest work area; the default
// placement when the record is missing or malformed.
WindowPlacement placementForScreens(WindowKind kind, std::optional<std::string_view> stored,
                                    const ScreenInfo& screens);

// The record to store for a window's outer rectangle (size scaled to 96 DPI).
WindowPlacement placementToStore(WindowKind kind, std::int32_t left, std::int32_t top,
                                 std::int32_t right, std::int32_t bottom, bool maximized,
                                 const ScreenInfo& screens);

}  // namespace client
