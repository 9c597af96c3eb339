#pragma once
// Opening a web address in the user's browser (Linux: xdg-open; Windows: the
// shell's default verb). Main thread; does not wait for the browser.

#include <string>

namespace bootstrap {

bool openAddress(const std::string& address);

}  // namespace bootstrap
