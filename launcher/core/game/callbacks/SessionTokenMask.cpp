/*
 * Blanks out the login token in a line of game output.
 */
#include "launcher/core/game/callbacks/SessionTokenMask.h"

namespace tarvelund_java {

std::string maskSessionToken(const std::string& line) {
    if (line.size() <= kSessionTokenPrefix.size() || !line.starts_with(kSessionTokenPrefix)) {
        return line;
    }
    std::string masked(kSessionTokenPrefix);
    // Five characters after the prefix become four marks and the closing bracket.
    masked.append(line.size() - kSessionTokenPrefix.size() - 1, '#');
    masked.push_back(')');
    return masked;
}

}  // namespace tarvelund_java
