#include "application/bootstrap/SelfUpdate.h"

#include "common/src/utils/logging/Log.h"

namespace bootstrap {

bool UpdateBootstrap(vantor::net::NetQueue&, vantor::filesystem::base_filesystem&,
                     const ChosenRelease&, ProgressWindow&, const BootstrapContext&) {
    LOG_ERROR(update) << "Failed to update bootstrap";
    return false;
}

}  // namespace bootstrap
