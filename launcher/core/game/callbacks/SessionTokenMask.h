#pragma once
// Hides the login token that the game prints at start. Stateless; any thread.

#include <string>
#include <string_view>

namespace tarvelund_java {

// The prefix of the line that carries the token.
inline constexpr std::string_view kSessionTokenPrefix = "(Session ID is token:";

// A line that begins with the prefix keeps its length: the prefix, one "#" for
// every further character but the last, and ")". A line that is the prefix
// alone, or holds it further in, comes back unchanged.
std::string maskSessionToken(const std::string& line);

}  // namespace tarvelund_java
