#pragma once
// Where the web processes find the launcher's renderer side. The core
// library is its own web process extension when it carries the extension's
// entry; the web processes then load it from the folder it was loaded from.
// Any thread.

#include <string>

namespace client {

// The folder of the library holding this code when that library defines the
// extension entry; empty otherwise (the pages then run without it).
std::string webExtensionFolder();

}  // namespace client
