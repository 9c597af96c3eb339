/*
 * Settles the folder of one update run when the object is built. The constructor tries the
 * context's folder first and turns to a fresh one when that is refused; if this fails too, the
 * folder stays empty and the problem text gives both reasons.
 */
#include "application/bootstrap/UpdateWorkFolder.h"

#include "common/src/utils/launchplatform/PrivateFolder.h"
#include "common/src/utils/logging/Log.h"

namespace bootstrap {

UpdateWorkFolder::UpdateWorkFolder(vantor::filesystem::base_filesystem& fs,
                                   const BootstrapContext& context)
    : fs_(fs) {
    // Checked again here: the folder may have changed since the start.
    std::string refused = context.temporaryFolder.empty()
                              ? std::string("there is no private runtime folder")
                              : preparePrivateFolder(fs, context.temporaryFolder);
    if (refused.empty()) {
        folder_ = context.temporaryFolder;
        return;
    }
    folder_ = makeFreshPrivateFolder(fs, problem_);
    if (folder_.empty()) {
        problem_ = "the temporary folder " + context.temporaryFolder.native() +
                   " is not private (" + refused +
                   ") and no private one could be made: " + problem_;
        return;
    }
    // Set only once a fresh folder exists, so the destructor never deletes the bootstrap's own
    // temporary folder.
    fresh_ = true;
    LOG_WARNING(update) << "The temporary folder " << context.temporaryFolder << " is not private ("
                        << refused << "); this update works in " << folder_;
}

UpdateWorkFolder::~UpdateWorkFolder() {
    if (fresh_) {
        std::error_code ignored;
        fs_.remove_all(folder_, ignored);
    }
}

}  // namespace bootstrap
