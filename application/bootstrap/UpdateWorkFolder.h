#pragma once
// The folder a component update stages its downloads and keeps its SHA-1
// caches in: the bootstrap's temporary folder when it is private to the
// user, else a fresh private folder made for this run, which is removed
// again at the end. Main thread; the object owns a fresh folder it made.

#include <string>

#include "application/bootstrap/BootstrapContext.h"

namespace bootstrap {

class UpdateWorkFolder {
public:
    UpdateWorkFolder(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context);
    ~UpdateWorkFolder();
    UpdateWorkFolder(const UpdateWorkFolder&) = delete;
    UpdateWorkFolder& operator=(const UpdateWorkFolder&) = delete;

    // Empty when there is no private folder to work in.
    const vantor::filesystem::path& folder() const { return folder_; }
    // Why there is none.
    const std::string& problem() const { return problem_; }

private:
    vantor::filesystem::base_filesystem& fs_;
    vantor::filesystem::path folder_;
    std::string problem_;
    bool fresh_ = false;
};

}  // namespace bootstrap
