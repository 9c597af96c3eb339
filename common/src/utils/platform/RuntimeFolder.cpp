/*
 * Maps a launcher type to its fixed channel name; types 0 and 2 share one, so they use the same
 * channel.
 */
#include "common/src/utils/platform/RuntimeFolder.h"

namespace platform {

std::string reopenChannelName(int launcherType) {
    switch (launcherType) {
        case 1:
            return "TarvelundQuellmarLauncherReopen";
        case 0:
        case 2:
            return "TarvelundLauncherReopen";
        default:
            return {};
    }
}

}  // namespace platform
