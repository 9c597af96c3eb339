/*
 * Maps a launcher type to the application name that the reopen listener puts into its log
 * messages.
 */
#include "launcher/application/reopen/ReopenWait.h"

namespace reopen {

std::string applicationDisplayName(std::int32_t launcherType) {
    switch (launcherType) {
        case 0:
        case 2:
            return "Tarvelund Launcher";
        case 1:
            return "Tarvelund Quellmar Launcher";
        default:
            return "Unknown app";
    }
}

}  // namespace reopen
