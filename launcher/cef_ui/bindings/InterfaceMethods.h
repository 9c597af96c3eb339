#pragma once
// The controller's interface methods as the page side needs them: each
// method's name, whether it takes a parameter record and that record's JSON
// keys in declaration order. The browser process describes its method table
// this way and hands the list to every new web process, which builds the
// TVLauncher wrappers and checks native calls from it without a controller
// of its own. Plain values, any thread.

#include <optional>
#include <string>
#include <vector>

#include "launcher/cef_ui/messages/CefValues.h"

namespace bridge {

struct InterfaceMethod {
    std::string name;
    bool hasParams = false;
    // The parameter record's own field keys, lowest offset first.
    std::vector<std::string> parameterKeys;

    bool operator==(const InterfaceMethod&) const = default;
};

using InterfaceMethods = std::vector<InterfaceMethod>;

// As a list value: one list per method [name, hasParams, [keys...]].
CefListValue encodeInterfaceMethods(const InterfaceMethods& methods);
// None when the list is not of that layout.
std::optional<InterfaceMethods> decodeInterfaceMethods(const CefListValue& list);

}  // namespace bridge
