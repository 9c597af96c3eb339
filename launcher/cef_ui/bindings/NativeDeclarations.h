#pragma once
// The TVLauncher text declares its natives in a form only the original
// script engine knew ("native function Name(a, b);"). JavaScriptCore has no
// such form, so each declaration becomes a local variable bound to what the
// web process extension's lookup function answers for the name:
//
//   native function SHA1(input);   ->   var SHA1 = __vantorNative("SHA1");
//
// The lookup function is defined by the extension on every launcher page
// (not writable, not enumerable). Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace bridge {

inline constexpr std::string_view kNativeLookupFunction = "__vantorNative";

struct RewrittenScript {
    std::string text;
    // The declared names, in the text's order, each once.
    std::vector<std::string> natives;
};

// Declarations are "native function", an identifier, a parenthesised
// parameter list and ";". Anything else stays as it is.
RewrittenScript rewriteNativeDeclarations(std::string_view text);

}  // namespace bridge
