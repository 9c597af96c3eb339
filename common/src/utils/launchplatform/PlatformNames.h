#pragma once
// File names that differ between the Windows and the Linux programs.
// Constants; any thread.

#include <string_view>

namespace bootstrap {

// The core library in the launcher component folder.
std::string_view coreLibraryFileName();
// The runtime's launcher program, relative to the runtime folder.
std::string_view javaExecutableRelativePath();
// The updater in the "tools" folder.
std::string_view updaterFileName();
// The bootstrap's own program inside its release manifest.
std::string_view bootstrapReleaseFileName();

}  // namespace bootstrap
