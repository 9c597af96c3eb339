#pragma once
// The text of the TVLauncher object: a fixed part with the object's own
// functions, one Promise-returning wrapper per interface method, and the
// closing. Pure functions, any thread.

#include <ostream>
#include <string>
#include <string_view>

#include "launcher/cef_ui/bindings/InterfaceMethods.h"

namespace bridge {

// The object declaration and its six own functions (one line, no string
// literal).
std::string_view launcherObjectFixedText();
inline constexpr std::string_view kLauncherObjectClosing = "})();";
inline constexpr std::string_view kLauncherObjectName = "TVLauncher";
inline constexpr std::string_view kLauncherExtensionName = "v8/VantorLauncher";

// The names of the natives the fixed text declares.
inline constexpr std::string_view kFixedNatives[] = {"SetLogListener", "RemoveLogListener",
                                                     "OpenFileDialog", "LogEvent", "SHA1"};

// The argument list ("a, b") and the parameter object's lines of a method.
void generateParamsBlock(const InterfaceMethod& method, std::string& argumentList,
                         std::string& parameterLines);
void generateMethodBinding(const InterfaceMethod& method, std::string_view objectName,
                           std::ostream& out);
// Every method's wrapper, in the list's order.
std::string generateJsBindings(const InterfaceMethods& methods, std::string_view objectName);

// Fixed text, wrappers and closing, as declared (with "native function"
// lines).
std::string launcherObjectText(const InterfaceMethods& methods);

}  // namespace bridge
