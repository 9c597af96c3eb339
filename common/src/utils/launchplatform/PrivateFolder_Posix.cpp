/*
 * Places the temporary folders under the user's runtime folder and leaves the privacy checks to
 * the platform helpers. An empty problem text means success throughout.
 */
#include "common/src/utils/launchplatform/PrivateFolder.h"

#include "common/src/utils/filesystem/unique_path.h"
#include "common/src/utils/platform/PrivateFolderCheck.h"
#include "common/src/utils/platform/RuntimeFolder.h"

namespace bootstrap {

using vantor::filesystem::path;

path defaultTemporaryFolder(vantor::filesystem::base_filesystem&, std::error_code& ec) {
    const path runtime = platform::userRuntimeFolder(ec);
    return ec ? path() : runtime / "TarvelundLauncher";
}

std::string preparePrivateFolder(vantor::filesystem::base_filesystem& fs, const path& folder) {
    std::error_code ec;
    // Only the parents are made here; the folder itself is left to makePrivateFolder, which also
    // judges one that already exists.
    if (!fs.exists(folder.parent_path(), ec) && !fs.create_directories(folder.parent_path(), ec)) {
        return ec.message();
    }
    return platform::makePrivateFolder(folder.native());
}

path makeFreshPrivateFolder(vantor::filesystem::base_filesystem& fs, std::string& problem) {
    std::error_code ec;
    // On failure the reason is whatever this call stored in `problem`.
    const path runtime = platform::userRuntimeFolder(ec, &problem);
    if (ec) {
        return {};
    }
    const path fresh = vantor::filesystem::create_unique_directory(
        fs, runtime, "TarvelundLauncher-%%%%%%%%%%%%%%%%", ec);
    if (ec) {
        problem = "no new folder in " + runtime.native() + ": " + ec.message();
        return {};
    }
    // The new folder is checked as well before it is handed out. The assignment also clears any
    // old text in `problem` on success.
    problem = platform::privateFolderProblem(fresh.native());
    return problem.empty() ? fresh : path();
}

}  // namespace bootstrap
