/*
 * Converts between a window's rectangle on screen and the 24-byte record kept for its kind. For
 * saving, placementToStore brings the size to 96 DPI and encodePlacement packs the result. For
 * opening, placementForScreens decodes the record, or takes the default when there is none, then
 * scales it up, applies the minimum and fits it to the screens, in that order. Only sizes are
 * scaled; positions stay in screen pixels both ways. Nothing is kept between calls: what the
 * functions know of the displays comes in through ScreenInfo.
 */
#include "launcher/cef_ui/shell/WindowPlacement.h"

#include <algorithm>

namespace client {
namespace {

// These four sizes are at 96 DPI and go through scale() before they are compared with screen
// pixels.
constexpr std::int32_t kDefaultWidth = 1000;
constexpr std::int32_t kDefaultHeight = 600;
constexpr std::int32_t kMinimumWidth = 1000;
constexpr std::int32_t kMinimumHeight = 600;

// Shifting instead of copying memory keeps the low byte first on any host: 1000 (0x3E8) is written
// as E8 03 00 00.
void putInt(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::uint32_t getInt(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The inner cast to unsigned char matters where char is signed: a byte such as 0xE8 would
        // otherwise be sign-extended and set all the higher bits of the result.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]))
                 << (8 * i);
    }
    return value;
}

// Multiplies in 64 bits so that the product cannot overflow, then truncates: 1000 at 144 DPI gives
// 1000 * 144 / 96 = 1500. Because of the truncation a round trip can lose a pixel: 1001 is stored
// as 667 and comes back as 1000. A zero denominator, as from an unset DPI, leaves the value as it
// is.
std::int32_t scale(std::int32_t value, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return value;
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * numerator / denominator);
}

}  // namespace

std::u16string placementValueName(WindowKind kind) {
    switch (kind) {
        case WindowKind::Main:
            return u"launcher_pos";
        case WindowKind::Log:
            return u"log_pos";
        case WindowKind::Dev:
            return u"dev_pos";
        case WindowKind::XalLogin:
            return u"xal_login";
    }
    return u"launcher_pos";
}

std::array<unsigned char, 24> encodePlacement(const WindowPlacement& stored) {
    // Zero-initialised, so the reserved bytes 21 to 23 are written as zeros.
    std::array<unsigned char, 24> bytes{};
    putInt(&bytes[0], static_cast<std::uint32_t>(stored.kind));
    putInt(&bytes[4], static_cast<std::uint32_t>(stored.x));
    putInt(&bytes[8], static_cast<std::uint32_t>(stored.y));
    putInt(&bytes[12], static_cast<std::uint32_t>(stored.width));
    putInt(&bytes[16], static_cast<std::uint32_t>(stored.height));
    bytes[20] = stored.maximized ? 1 : 0;
    return bytes;
}

std::optional<WindowPlacement> decodePlacement(std::string_view bytes) {
    // A record of another length counts as malformed; this also keeps the fixed offsets read below
    // within the view.
    if (bytes.size() != 24) {
        return std::nullopt;
    }
    WindowPlacement placement;
    placement.kind = static_cast<WindowKind>(getInt(bytes, 0));
    placement.x = static_cast<std::int32_t>(getInt(bytes, 4));
    placement.y = static_cast<std::int32_t>(getInt(bytes, 8));
    placement.width = static_cast<std::int32_t>(getInt(bytes, 12));
    placement.height = static_cast<std::int32_t>(getInt(bytes, 16));
    placement.maximized = bytes[20] == 1;
    return placement;
}

WindowPlacement defaultWindowPlacement(WindowKind kind, const ScreenInfo& screens) {
    WindowPlacement placement;
    placement.kind = kind;
    placement.width = scale(kDefaultWidth, screens.dpiX, 96);
    placement.height = scale(kDefaultHeight, screens.dpiY, 96);
    // These two kinds are centred on the primary screen, the others stay at 0, 0. On 1920 x 1080
    // at 96 DPI the window lands at (1920 - 1000) / 2 = 460 and (1080 - 600) / 2 = 240.
    if (kind == WindowKind::Main || kind == WindowKind::XalLogin) {
        placement.x = (screens.primaryWidth - placement.width) / 2;
        placement.y = (screens.primaryHeight - placement.height) / 2;
    }
    return placement;
}

void enforceMinimumWindowSize(WindowPlacement& placement, const ScreenInfo& screens) {
    placement.width = std::max(placement.width, scale(kMinimumWidth, screens.dpiX, 96));
    placement.height = std::max(placement.height, scale(kMinimumHeight, screens.dpiY, 96));
}

bool screensAreKnown(const ScreenInfo& screens) {
    return screens.virtualScreen.right - screens.virtualScreen.left > 0 &&
           screens.virtualScreen.bottom - screens.virtualScreen.top > 0;
}

// Expects a size already brought to 96 DPI by placementToStore, so the limits are not scaled: 250
// x 150 is kept, 249 x 150 is not.
bool worthStoring(const WindowPlacement& stored, const ScreenInfo& screens) {
    // A quarter of the minimum size: below it the window never was a
    // launcher window a person used (a title bar only, a screen not yet known).
    return screensAreKnown(screens) && stored.width >= kMinimumWidth / 4 &&
           stored.height >= kMinimumHeight / 4;
}

void fitPlacementToMonitor(WindowPlacement& placement, const ScreenInfo& screens) {
    if (!screensAreKnown(screens)) {
        // Nothing to fit into yet (a display whose monitor is still 0 x 0):
        // fitting would shrink the window to nothing.
        placement.x = std::max(placement.x, 0);
        placement.y = std::max(placement.y, 0);
        return;
    }
    ScreenRect bounds = screens.virtualScreen;
    // Both the function and its answer may be absent; the whole virtual screen is then the limit.
    // A work area is cut to the virtual screen, so it can narrow the bounds but never widen them.
    if (screens.nearestWorkArea) {
        if (auto work = screens.nearestWorkArea(placement.x, placement.y)) {
            bounds.left = std::max(work->left, bounds.left);
            bounds.top = std::max(work->top, bounds.top);
            bounds.right = std::min(work->right, bounds.right);
            bounds.bottom = std::min(work->bottom, bounds.bottom);
        }
    }
    // The size is cut first, since the position limits below depend on it.
    placement.width = std::min(placement.width, bounds.right - bounds.left);
    placement.height = std::min(placement.height, bounds.bottom - bounds.top);
    placement.x = std::min(placement.x, bounds.right - placement.width);
    placement.y = std::min(placement.y, bounds.bottom - placement.height);
    // Left and top are applied last, so they win. In bounds from 0 to 1920 a window 1000 wide at x
    // = 1500 moves to 920, and one at x = -200 moves to 0.
    placement.x = std::max(placement.x, bounds.left);
    placement.y = std::max(placement.y, bounds.top);
}

WindowPlacement placementForScreens(WindowKind kind, std::optional<std::string_view> stored,
                                    const ScreenInfo& screens) {
    std::optional<WindowPlacement> read;
    if (stored) {
        read = decodePlacement(*stored);
    }
    if (!read) {
        WindowPlacement fresh = defaultWindowPlacement(kind, screens);
        fitPlacementToMonitor(fresh, screens);
        return fresh;
    }
    WindowPlacement placement = *read;
    // The kind asked for replaces the one in the record, so the record's number has no say in
    // which window opens.
    placement.kind = kind;
    placement.width = scale(placement.width, screens.dpiX, 96);
    placement.height = scale(placement.height, screens.dpiY, 96);
    // The minimum comes before the fitting, so on a screen smaller than the minimum the screen
    // wins and the window still fits.
    enforceMinimumWindowSize(placement, screens);
    fitPlacementToMonitor(placement, screens);
    return placement;
}

WindowPlacement placementToStore(WindowKind kind, std::int32_t left, std::int32_t top,
                                 std::int32_t right, std::int32_t bottom, bool maximized,
                                 const ScreenInfo& screens) {
    WindowPlacement placement;
    placement.kind = kind;
    placement.x = left;
    placement.y = top;
    // The inverse of the scaling in placementForScreens: a window 1500 pixels wide at 144 DPI is
    // stored as 1000.
    placement.width = scale(right - left, 96, screens.dpiX);
    placement.height = scale(bottom - top, 96, screens.dpiY);
    placement.maximized = maximized;
    return placement;
}

}  // namespace client
