#pragma once
// Window placements kept in the current user's registry layer, under
// "SOFTWARE\Vantor\" followed by the launcher type's window title, and the
// screens they are fitted to. UI thread (GDK is read).

#include <cstdint>
#include <string>

#include "launcher/cef_ui/shell/WindowPlacement.h"

namespace client {

// The screens as GDK sees them now.
ScreenInfo currentScreens();

// "Tarvelund Launcher" for types 0 and 2, "Tarvelund Quellmar Launcher" for
// type 1; empty for any other type.
std::string windowTitleFor(std::int32_t launcherType);

// The saved placement of a kind made valid for the current screens, or the
// default one.
WindowPlacement LoadWindowPlacement(WindowKind kind, std::int32_t launcherType);
WindowPlacement LoadWindowPlacement(WindowKind kind, std::int32_t launcherType,
                                    const ScreenInfo& screens);

// Stores the record (size already at 96 DPI); false when the key cannot be
// opened (logged) or the write fails.
bool StoreWindowPlacement(const WindowPlacement& stored, std::int32_t launcherType);

}  // namespace client
