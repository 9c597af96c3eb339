/*
 * Keeps each window kind's placement as a binary value in a registry key named after the
 * launcher's window title, and collects from GDK the monitor layout that placements are fitted to.
 * Loading passes the stored bytes, or nothing when the key or value cannot be read, to
 * placementForScreens, which makes the final placement in both cases. Launcher types 0 and 2 have
 * the same title and therefore share their stored placements.
 */
#include "launcher/cef_ui/shell/PlacementStore.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RegistryKey.h"

namespace client {
namespace {

std::u16string keyNameFor(std::int32_t launcherType) {
    std::string title = windowTitleFor(launcherType);
    // An unknown type gives no name at all, so that its values cannot end up in the parent key.
    if (title.empty()) {
        return {};
    }
    // Each char is widened by itself, which is correct only while the titles are plain ASCII.
    return u"SOFTWARE\\Vantor\\" + std::u16string(title.begin(), title.end());
}

// Opens (creating when missing) the placement key; null on failure, logged.
std::unique_ptr<platform::RegistryKey> openPlacementKey(std::int32_t launcherType) {
    std::u16string name = keyNameFor(launcherType);
    std::unique_ptr<platform::RegistryKey> key;
    if (!name.empty()) {
        key = std::make_unique<platform::RegistryKey>(platform::kCurrentUser, name,
                                                      platform::RegistryKey::Access::ReadWrite);
    }
    // Covers both an unknown launcher type, for which no key was made, and a key that did not
    // open.
    if (!key || !key->isOpen()) {
        LOG_BREADCRUMB(Error, config)
            << "The placement key could not be opened for launcher type " << launcherType;
        REPORT_EVENT(Error) << "Failed to create register entry";
        return nullptr;
    }
    return key;
}

}  // namespace

std::string windowTitleFor(std::int32_t launcherType) {
    switch (launcherType) {
        case 0:
        case 2:
            return "Tarvelund Launcher";
        case 1:
            return "Tarvelund Quellmar Launcher";
        default:
            return {};
    }
}

ScreenInfo currentScreens() {
    ScreenInfo info;
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_screen_get_default();
    if (display == nullptr || screen == nullptr) {
        // Without a display the initial values stay and nearestWorkArea is not assigned.
        return info;
    }
    double resolution = gdk_screen_get_resolution(screen);
    // GDK answers -1 when no resolution is set, and 96 is used then. A fraction is cut off: 120.5
    // becomes 120.
    int dpi = resolution > 0 ? static_cast<int>(resolution) : 96;
    info.dpiX = dpi;
    info.dpiY = dpi;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor; the first one then takes its place.
    if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
        primary = gdk_display_get_monitor(display, 0);
    }
    if (primary != nullptr) {
        GdkRectangle geometry;
        gdk_monitor_get_geometry(primary, &geometry);
        info.primaryWidth = geometry.width;
        info.primaryHeight = geometry.height;
    }
    bool first = true;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
        ScreenRect r{g.x, g.y, g.x + g.width, g.y + g.height};
        // The first monitor sets the rectangle and the others widen it. A 1920x1080 monitor at 0,0
        // and a 1280x1024 one at -1280,0 give left -1280, top 0, right 1920 and bottom 1080.
        if (first) {
            info.virtualScreen = r;
            first = false;
        } else {
            info.virtualScreen.left = std::min(info.virtualScreen.left, r.left);
            info.virtualScreen.top = std::min(info.virtualScreen.top, r.top);
            info.virtualScreen.right = std::max(info.virtualScreen.right, r.right);
            info.virtualScreen.bottom = std::max(info.virtualScreen.bottom, r.bottom);
        }
    }
    // The display is captured as a plain pointer, so the function may be called only while that
    // display is open, and on the UI thread.
    info.nearestWorkArea = [display](std::int32_t x, std::int32_t y) -> std::optional<ScreenRect> {
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
        if (monitor == nullptr) {
            return std::nullopt;
        }
        GdkRectangle work;
        gdk_monitor_get_workarea(monitor, &work);
        return ScreenRect{work.x, work.y, work.x + work.width, work.y + work.height};
    };
    return info;
}

WindowPlacement LoadWindowPlacement(WindowKind kind, std::int32_t launcherType) {
    return LoadWindowPlacement(kind, launcherType, currentScreens());
}

WindowPlacement LoadWindowPlacement(WindowKind kind, std::int32_t launcherType,
                                    const ScreenInfo& screens) {
    std::optional<std::string> stored;
    if (auto key = openPlacementKey(launcherType)) {
        stored = key->readBinary(placementValueName(kind), 24);
    }
    if (stored) {
        return placementForScreens(kind, std::string_view(*stored), screens);
    }
    return placementForScreens(kind, std::nullopt, screens);
}

bool StoreWindowPlacement(const WindowPlacement& stored, std::int32_t launcherType) {
    auto key = openPlacementKey(launcherType);
    if (!key) {
        return false;
    }
    auto bytes = encodePlacement(stored);
    // The view points into the local bytes, which live until the write has returned.
    return key->writeBinary(
        placementValueName(stored.kind),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace client
