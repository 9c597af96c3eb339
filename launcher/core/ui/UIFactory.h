#pragma once
// The factory through which the core's entry makes the process UI.
//
// It is chosen at link time: exactly one definition of createProcessUI is
// linked into each program. The core library links the browser shell's
// definition; test programs link one that makes a test UI. The entry never
// names a concrete UI class.
//
// Called once per RunLauncher, on the thread that calls RunLauncher. The
// filesystem outlives the UI. argc and argv are what RunLauncher passes on
// (today always 0 and null: the UI reads the process command line itself).

#include <memory>

#include "launcher/core/ui/UI.h"

namespace vantor::filesystem {
class base_filesystem;
}

namespace ui {

std::unique_ptr<UI> createProcessUI(vantor::filesystem::base_filesystem& fs, int argc, char** argv);

}  // namespace ui
