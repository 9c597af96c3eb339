#include "common/src/utils/launchplatform/PrivateFolder.h"

#include "common/src/utils/filesystem/default_filesystem.h"

namespace bootstrap {

std::string temporaryFolderName() {
    return "TarvelundLauncher";
}

bool ensurePrivateFolder(const vantor::filesystem::path& folder, std::error_code& ec) {
    return vantor::filesystem::default_bootstrap_filesystem().create_directories(folder, ec);
}

}  // namespace bootstrap
