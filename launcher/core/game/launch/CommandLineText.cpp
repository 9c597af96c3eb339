/*
 * Breaks an argument text into pieces and strips the quoting from the values of -D pieces;
 * splitting leaves the quotes in place so that the unquoting can still see them.
 */
#include "launcher/core/game/launch/CommandLineText.h"

#include "common/src/utils/logging/Log.h"

namespace launch {

std::vector<std::string> splitCommandLine(const std::string& text) {
    std::vector<std::string> pieces;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            // The quote stays in the piece, so -Da="x y" -b gives -Da="x y" and -b; after an
            // unclosed quote the remaining text is one piece.
            quoted = !quoted;
            current += c;
        } else if (c == ' ' && !quoted) {
            pieces.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is emptied before the next piece.
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.push_back(std::move(current));
    return pieces;
}

std::string unescapeJvmArgument(const std::string& value) {
    std::string result;
    bool quoted = false;
    bool pendingBackslash = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (pendingBackslash) {
            // Inside quotes \" gives a plain quote, while the backslash of \d is put back before
            // the d.
            result += c == '"' ? '"' : '\\';
            pendingBackslash = false;
        }
        if (c == '\\') {
            if (quoted) {
                pendingBackslash = true;
            } else {
                result += c;
            }
        } else if (c == '"') {
            if (i == 0) {
                quoted = true;
            } else if (!quoted) {
                result += c;
            }
        } else {
            result += c;
        }
    }
    LOG_DEBUG(game) << "Unescaping jvm argument '" << value << "' as '" << result << "'";
    return result;
}

std::vector<std::string> unescapeJvmArguments(std::vector<std::string> pieces) {
    for (auto& piece : pieces) {
        if (piece.rfind("-D", 0) != 0) {
            continue;
        }
        // The first equals sign ends the name, so -Da=b=c keeps b=c as its value.
        const auto equals = piece.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        piece = piece.substr(0, equals) + "=" + unescapeJvmArgument(piece.substr(equals + 1));
    }
    return pieces;
}

}  // namespace launch
