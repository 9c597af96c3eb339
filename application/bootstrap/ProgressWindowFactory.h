#pragma once
// Which progress window the process gets. Main thread, at start.

#include <memory>

#include "application/bootstrap/ProgressWindow.h"

namespace bootstrap {

// The dialog in a helper process when there is a display, else the lines on
// standard error.
std::unique_ptr<ProgressWindow> makeProgressWindow();

}  // namespace bootstrap
