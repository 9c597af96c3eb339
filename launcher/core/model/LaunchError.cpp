/*
 * Fills in the optional parts of a launch error and renders them as text. The setters return the
 * object itself, so calls can be chained. addDetails accumulates, while setUrl, setName and
 * setFile replace what was there.
 */
#include "launcher/core/model/LaunchError.h"

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"

namespace model {

std::string LaunchError::toString() const {
    std::string text(reflection::enumToString(error));
    if (details) {
        text.append("\nDetails: ").append(*details);
    }
    if (url) {
        text.append("\nURL: ").append(*url);
    }
    if (name) {
        text.append("\nName: ").append(*name);
    }
    // Prints the full path only; the filename and the recorded file state stay out of the text.
    if (file) {
        text.append("\nFile: ").append(file->path);
    }
    return text;
}

LaunchError& LaunchError::addDetails(const std::string& text) {
    // Tests presence, not content: "a" then "b" gives two lines, and "" then "b" gives an empty
    // line before "b".
    if (details) {
        details->append("\n").append(text);
    } else {
        details = text;
    }
    return *this;
}

LaunchError& LaunchError::addDetails(const std::error_code& code) {
    return addDetails(code.message());
}

LaunchError& LaunchError::setUrl(const std::string& text) {
    url = text;
    return *this;
}

LaunchError& LaunchError::setName(const std::string& text) {
    name = text;
    return *this;
}

namespace {

LaunchErrorFileState fileStateOf(vantor::filesystem::file_type type) {
    using vantor::filesystem::file_type;
    switch (type) {
        case file_type::not_found:
        case file_type::none:
            return LaunchErrorFileState::Nonexistent;
        case file_type::regular:
            return LaunchErrorFileState::File;
        case file_type::directory:
            return LaunchErrorFileState::Directory;
        case file_type::symlink:
            return LaunchErrorFileState::Symlink;
        default:
            return LaunchErrorFileState::Unknown;
    }
}

}  // namespace

LaunchError& LaunchError::setFile(const vantor::filesystem::path& path,
                                  vantor::filesystem::base_filesystem& filesystem) {
    LaunchErrorFile entry;
    entry.path = path.nativeString();
    // A path without components has no last part to name, so its root stands in.
    entry.filename = path.components().empty() ? path.root() : path.filename();
    // Never read: the state rests on the returned type alone, where "none" counts as Nonexistent
    // and a type without a case as Unknown.
    std::error_code ignored;
    entry.exists = fileStateOf(filesystem.status(path, ignored).type);
    file = std::move(entry);
    return *this;
}

}  // namespace model
