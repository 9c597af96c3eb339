#pragma once
// The canonical form of a UTF-8 path text, for the process factory. Any thread.

#include <string>

namespace process_paths {

// The path made absolute with "." and ".." resolved and existing links
// followed; the text unchanged when the system cannot resolve it.
std::string canonicalForm(const std::string& utf8Path);

// The last component of a UTF-8 path text.
std::string fileName(const std::string& utf8Path);

}  // namespace process_paths
