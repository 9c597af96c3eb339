/*
 * Opens folders and files through the desktop opener, and turns locale and release texts into
 * language tags and short version numbers. Both open functions share openInShell and differ only
 * in the constant table they pass, which holds the wanted file type, the opener's target and the
 * messages. The text functions work on their arguments alone, so the caller reads the environment
 * or the system first.
 */
#include "launcher/core/io/SystemUtils.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/io/DesktopOpener.h"

#include <algorithm>
#include <cctype>

namespace SystemUtils {

namespace {

namespace vfs = vantor::filesystem;

struct OpenTexts {
    vfs::file_type wanted;
    OpenTarget target;
    const char* notOfKind;
    const char* kindEvent;
    const char* statusEvent;
    const char* openerEvent;
};

constexpr OpenTexts directoryTexts{vfs::file_type::directory,
                                   OpenTarget::Directory,
                                   ": not a directory",
                                   "Failed to open path (not a directory)",
                                   "Failed to open directory path",
                                   "Failed to open directory"};
constexpr OpenTexts fileTexts{vfs::file_type::regular, OpenTarget::File,
                              ": not a file",          "Failed to open path (it's not a file)",
                              "Failed to open path",   "Failed to open file"};

bool openInShell(vfs::base_filesystem& filesystem, const vfs::path& path, const OpenTexts& texts) {
    std::error_code ec;
    const vfs::file_status status = filesystem.status(path, ec);
    // Checked before the type, because a failed query has no type worth comparing and needs its
    // own message with the error code.
    if (ec || status.type == vfs::file_type::status_error) {
        LOG_BREADCRUMB(Error, file)
            << "Couldn't open " << path << ": error " << ec.value() << ": " << ec.message();
        REPORT_EVENT(Error) << texts.statusEvent;
        return false;
    }
    if (status.type != texts.wanted) {
        LOG_BREADCRUMB(Error, file) << "Couldn't open " << path << texts.notOfKind;
        REPORT_EVENT(Error) << texts.kindEvent;
        return false;
    }
    // A canonical path is preferred but not required: if resolving fails or yields nothing, the
    // path is handed over as the caller gave it.
    vfs::path canonical = filesystem.canonical(path, ec);
    if (ec || canonical.empty()) {
        canonical = path;
    }
    if (!startDesktopOpener(canonical, texts.target)) {
        LOG_BREADCRUMB(Error, file) << "Couldn't open " << path;
        REPORT_EVENT(Error) << texts.openerEvent;
        return false;
    }
    return true;
}

std::string languageName(std::string_view locale) {
    // Cuts codeset and modifier first, so "C.UTF-8" is recognised as "C" and yields nothing.
    // Without either mark, end is npos and substr keeps the whole name.
    std::size_t end = locale.find_first_of(".@");
    std::string name(locale.substr(0, end));
    if (name.empty() || name == "C" || name == "POSIX") {
        return {};
    }
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

void appendUnique(std::vector<std::string>& names, std::string name) {
    // Keeps the first occurrence, so the order of preference survives duplicates; the empty name
    // that languageName returns for "C" is dropped here.
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

}  // namespace

bool openDirectoryInShell(vfs::base_filesystem& filesystem, const vfs::path& path) {
    return openInShell(filesystem, path, directoryTexts);
}

bool openFileInShell(vfs::base_filesystem& filesystem, const vfs::path& path) {
    return openInShell(filesystem, path, fileTexts);
}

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
    // A list that names no language, such as "C" or "::", falls through to the locale variables.
    if (!names.empty()) {
        return names;
    }
    for (std::string_view locale : {lcAll, lcMessages, lang}) {
        // The first non-empty variable decides even when it names no language: LC_ALL "C" with
        // LANG "de_DE" gives an empty list, not "de-DE".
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
            // The second dot ends the scan before it is counted in: "6.1.0-18-amd64" stops with
            // end at 3, giving "6.1".
            if (++dots == 2) {
                break;
            }
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        ++end;
    }
    std::string text(release.substr(0, end));
    // A dot with no digits after it is removed, so "6.-rc" becomes "6".
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace SystemUtils
