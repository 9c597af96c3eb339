/*
 * Places the temporary folders under the user's temporary folder, using only the file system
 * object passed in.
 */
#include "common/src/utils/launchplatform/PrivateFolder.h"

#include "common/src/utils/filesystem/unique_path.h"

namespace bootstrap {

using vantor::filesystem::path;

// The user's temporary folder is the user's own on Windows.
path defaultTemporaryFolder(vantor::filesystem::base_filesystem& fs, std::error_code& ec) {
    const path temporary = fs.temp_directory_path(ec);
    return ec ? path() : temporary / "TarvelundLauncher";
}

std::string preparePrivateFolder(vantor::filesystem::base_filesystem& fs, const path& folder) {
    std::error_code ec;
    // Missing parents are created along with the folder, and a folder that already exists is
    // accepted as it is.
    if (!fs.exists(folder, ec) && !fs.create_directories(folder, ec)) {
        return ec.message();
    }
    return {};
}

path makeFreshPrivateFolder(vantor::filesystem::base_filesystem& fs, std::string& problem) {
    std::error_code ec;
    const path temporary = fs.temp_directory_path(ec);
    path fresh;
    if (!ec) {
        fresh = vantor::filesystem::create_unique_directory(
            fs, temporary, "TarvelundLauncher-%%%%%%%%%%%%%%%%", ec);
    }
    // One check covers both steps, because the folder is only created when the temporary path was
    // found. On success `problem` keeps its old text, so callers must go by the returned path.
    if (ec) {
        problem = ec.message();
        return {};
    }
    return fresh;
}

}  // namespace bootstrap
