/*
 * Fills placeholders in argument templates and prepares arguments for the log. The three functions
 * share no state; a caller substitutes first and masks the result, since secrets enter with the
 * placeholder values.
 */
#include "launcher/core/game/starter/GameCommandLine.h"

namespace tarvelund_java {

std::string substitutePlaceholders(const std::string& argumentTemplate,
                                   const PlaceholderLookup& lookup) {
    if (argumentTemplate.find("${") == std::string::npos) {
        return argumentTemplate;
    }
    std::string result;
    std::size_t position = 0;
    while (true) {
        const std::size_t start = argumentTemplate.find("${", position);
        if (start == std::string::npos) {
            break;
        }
        result.append(argumentTemplate, position, start - position);
        // Left at the "${", so without a "}" the final append keeps it: "a${b" comes back whole.
        position = start;
        const std::size_t end = argumentTemplate.find('}', start);
        if (end == std::string::npos) {
            break;
        }
        // For "-D${x}/y" start is 2 and end is 5, which gives the one-character name "x".
        if (end > start + 2) {
            result += lookup(argumentTemplate.substr(start + 2, end - start - 2));
        }
        position = end + 1;
    }
    result.append(argumentTemplate, position, std::string::npos);
    return result;
}

std::string startParameters(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) {
        text += argument;
        text += ' ';
    }
    return text;
}

std::string maskSecrets(std::string text, const std::vector<std::string>& secrets) {
    static constexpr std::string_view mask = "<hidden>";
    for (const auto& secret : secrets) {
        // An empty secret would match everywhere and the loop would never end.
        if (secret.size() < 4) {
            continue;
        }
        std::size_t found = 0;
        while ((found = text.find(secret, found)) != std::string::npos) {
            text.replace(found, secret.size(), mask);
            // Continues behind the mask, so a secret such as "hidden" is not found inside it
            // again.
            found += mask.size();
        }
    }
    return text;
}

}  // namespace tarvelund_java
