#pragma once
// Which pages may talk to the launcher: only those served from the
// launcher's own "vantor" scheme. An outside page (a sign-in site, anything a
// link led to) gets no TVLauncher object, and the browser side refuses its
// messages. Pure function, any thread.

#include <string_view>

namespace bridge {

// True for "vantor://..." (the scheme in any letter case).
bool isLauncherPageAddress(std::string_view url);

}  // namespace bridge
