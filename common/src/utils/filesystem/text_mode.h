#pragma once
// What a C runtime text-mode read does to line ends on this platform, so that
// a file reads the same everywhere.

#include <string>

namespace vantor::filesystem {

// Called on text read in text mode: drops a CR before an LF where the runtime
// does not (on Windows it already has).
void normalize_text_read(std::string& text);

}  // namespace vantor::filesystem
