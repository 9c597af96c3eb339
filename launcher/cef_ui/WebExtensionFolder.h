#pragma once
// Where the web processes find the launcher's renderer side: the folder
// "web-extensions" beside the core library, holding the launcher's web
// process extension. Any thread.

#include <string>

namespace client {

inline constexpr const char* kWebExtensionFolderName = "web-extensions";
inline constexpr const char* kWebExtensionLibraryName = "liblauncher_web_extension.so";

// The folder beside the library holding this code when the extension is
// there; empty otherwise (the pages then run without it).
std::string webExtensionFolder();

// The same beside the given library file.
std::string webExtensionFolderBeside(const std::string& libraryFile);

}  // namespace client
