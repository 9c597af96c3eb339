/*
 * Walks a folder and its subfolders and reads each regular file whole into memory, with its path
 * relative to the folder. A path that is no folder, or a file that cannot be opened, throws, so a
 * caller never gets a partial list.
 */
#include "tools/local_services/FolderFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace local_services {

std::vector<vantor::test::PublishedFile> filesBelow(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(folder)) {
        throw std::runtime_error("not a folder: " + folder.string());
    }
    std::vector<vantor::test::PublishedFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(
             folder, fs::directory_options::follow_directory_symlink)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + entry.path().string());
        }
        vantor::test::PublishedFile file;
        // The generic form has forward slashes on every platform.
        file.path = fs::relative(entry.path(), folder).generic_string();
        file.content.assign(std::istreambuf_iterator<char>(in), {});
        file.executable =
            (fs::status(entry.path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
        files.push_back(std::move(file));
    }
    // Directory iteration has no promised order, so sorting by path makes the result repeatable.
    std::sort(files.begin(), files.end(),
              [](const auto& left, const auto& right) { return left.path < right.path; });
    return files;
}

}  // namespace local_services
