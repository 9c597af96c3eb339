#pragma once
// The Java command line of a launch: "${name}" placeholders in the version's
// argument templates filled from the launcher's own values and the launch's
// placeholder map, and the one-line form of the arguments for the log. Pure;
// any thread.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvelund_java {

// The value of one placeholder name (possibly empty).
using PlaceholderLookup = std::function<std::string(const std::string& name)>;

// Every "${name}" replaced by its value, taken as it is (a value holding a
// placeholder is not filled again); "${}" disappears and a "${" without "}"
// stays with the rest of the template.
std::string substitutePlaceholders(const std::string& argumentTemplate,
                                   const PlaceholderLookup& lookup);

// Every argument followed by one blank.
std::string startParameters(const std::vector<std::string>& arguments);

// The text with every occurrence of each secret (4 characters or more) hidden.
std::string maskSecrets(std::string text, const std::vector<std::string>& secrets);

// The separator of the Java class path on this platform.
const char* classPathSeparator();

}  // namespace tarvelund_java
