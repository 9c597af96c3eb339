#pragma once
// The platform's way of showing a folder or opening a file in the desktop's
// own programs. Called by the shell functions of SystemUtils once they know
// the path is there and of the right kind; logs its own failures. Any thread.

#include "common/src/utils/filesystem/path.h"

namespace SystemUtils {

enum class OpenTarget { Directory, File };

// True when the desktop's opener took the (canonical) path.
bool startDesktopOpener(const vantor::filesystem::path& target, OpenTarget kind);

}  // namespace SystemUtils
