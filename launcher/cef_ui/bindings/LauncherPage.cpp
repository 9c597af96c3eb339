/*
 * Decides by the start of the address alone whether a page belongs to the launcher.
 */
#include "launcher/cef_ui/bindings/LauncherPage.h"

#include <cctype>

namespace bridge {

bool isLauncherPageAddress(std::string_view url) {
    constexpr std::string_view prefix = "vantor://";
    if (url.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the address is lowered, so the prefix must stay lower case.
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace bridge
