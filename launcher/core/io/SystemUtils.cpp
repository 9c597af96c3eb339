#include "launcher/core/io/SystemUtils.h"

#include <algorithm>
#include <cctype>

namespace SystemUtils {

namespace {

std::string languageName(std::string_view locale) {
    std::size_t end = locale.find_first_of(".@");
    std::string name(locale.substr(0, end));
    if (name.empty() || name == "C" || name == "POSIX") {
        return {};
    }
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

void appendUnique(std::vector<std::string>& names, std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

}  // namespace

std::vector<std::string> languagesFromLocaleEnvironment(std::string_view language,
                                                        std::string_view lcAll,
                                                        std::string_view lcMessages,
                                                        std::string_view lang) {
    std::vector<std::string> names;
    while (!language.empty()) {
        std::size_t colon = language.find(':');
        appendUnique(names, languageName(language.substr(0, colon)));
        language =
            colon == std::string_view::npos ? std::string_view{} : language.substr(colon + 1);
    }
    if (!names.empty()) {
        return names;
    }
    for (std::string_view locale : {lcAll, lcMessages, lang}) {
        if (!locale.empty()) {
            appendUnique(names, languageName(locale));
            break;
        }
    }
    return names;
}

std::string majorMinorOf(std::string_view release) {
    std::size_t end = 0;
    int dots = 0;
    while (end < release.size()) {
        char c = release[end];
        if (c == '.') {
            if (++dots == 2) {
                break;
            }
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        ++end;
    }
    std::string text(release.substr(0, end));
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace SystemUtils
