/*
 * Copies a script while replacing each well-formed native declaration with a variable filled by
 * the lookup function. The scan finds the keyword, lets declarationEnd check what follows, and
 * either emits the replacement or moves past the keyword and leaves the text alone.
 */
#include "launcher/cef_ui/bindings/NativeDeclarations.h"

#include <algorithm>
#include <cctype>

namespace bridge {
namespace {

bool isIdentifierChar(char c, bool first) {
    // The cast is needed because the character functions are undefined for negative values, which
    // bytes above 127 can have in a plain char.
    auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) != 0 || c == '_' || c == '$' || (!first && std::isdigit(u) != 0);
}

// The end of the declaration starting at `at` (just after "native function "
// and its blanks), or npos when it is not one; `name` receives the name.
std::size_t declarationEnd(std::string_view text, std::size_t at, std::string& name) {
    std::size_t i = at;
    // Only the position `at` counts as first, so a name may hold digits but not start with one.
    while (i < text.size() && isIdentifierChar(text[i], i == at)) {
        ++i;
    }
    if (i == at) {
        return std::string_view::npos;
    }
    name.assign(text.substr(at, i - at));
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i >= text.size() || text[i] != '(') {
        return std::string_view::npos;
    }
    std::size_t close = text.find(')', i);
    if (close == std::string_view::npos) {
        return std::string_view::npos;
    }
    for (std::size_t p = i + 1; p < close; ++p) {
        char c = text[p];
        if (!isIdentifierChar(c, false) && c != ',' && c != ' ') {
            return std::string_view::npos;
        }
    }
    std::size_t semicolon = close + 1;
    if (semicolon >= text.size() || text[semicolon] != ';') {
        return std::string_view::npos;
    }
    // For "native function SHA1(input);" the name starts at 16, the parentheses sit at 20 and 26,
    // and the result is 28, just past the semicolon.
    return semicolon + 1;
}

}  // namespace

RewrittenScript rewriteNativeDeclarations(std::string_view text) {
    constexpr std::string_view keyword = "native function ";
    RewrittenScript result;
    std::size_t copied = 0;
    std::size_t search = 0;
    while (true) {
        std::size_t found = text.find(keyword, search);
        if (found == std::string_view::npos) {
            break;
        }
        // Only a whole word: not "xnative function".
        if (found > 0 && isIdentifierChar(text[found - 1], false)) {
            search = found + keyword.size();
            continue;
        }
        std::size_t nameStart = found + keyword.size();
        while (nameStart < text.size() && text[nameStart] == ' ') {
            ++nameStart;
        }
        std::string name;
        std::size_t end = declarationEnd(text, nameStart, name);
        if (end == std::string_view::npos) {
            // `copied` stays behind, so the skipped text goes out unchanged with the next append.
            search = found + keyword.size();
            continue;
        }
        result.text.append(text.substr(copied, found - copied));
        result.text +=
            "var " + name + " = " + std::string(kNativeLookupFunction) + "(\"" + name + "\");";
        // A name declared twice gets a variable at both places but one entry in the list.
        if (std::find(result.natives.begin(), result.natives.end(), name) == result.natives.end()) {
            result.natives.push_back(name);
        }
        copied = end;
        search = end;
    }
    // Without any declaration this copies the whole text.
    result.text.append(text.substr(copied));
    return result;
}

}  // namespace bridge
