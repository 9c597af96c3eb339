#pragma once
// The open-source notices: which libraries the running program is made of,
// with version, web address and licence text, as the interface shows them.
// One list per process, made on first use from the built-in lists; other
// lists (the launcher's, the bootstrap's) are merged into it without repeats.
// Merging takes no lock: it runs only on the thread that starts the program,
// before anything else reads the list.

#include "common/src/reflection/Reflection.h"

#include <string>
#include <string_view>
#include <vector>

struct CreditsLibrary : reflection::ReflectedStruct {
    std::string name;
    std::string version;
    std::string url;
    std::string license;
    friend bool operator==(const CreditsLibrary&, const CreditsLibrary&) = default;
};

struct Credits : reflection::ReflectedStruct {
    std::vector<CreditsLibrary> libraries;

    // The process's list, made by addCoreLibraries on first use.
    static Credits& instance();
    // A new list holding the common libraries, then the network libraries.
    static Credits addCoreLibraries();
    // Appends the entries of a {"libraries": [{name, version, url, license}]}
    // text whose (name, version) pair is not listed yet, in the text's order.
    // Whatever the reader could not read adds nothing; nothing is reported.
    void addJson(std::string_view json);
};

VANTOR_REFLECT_RECORD(CreditsLibrary, name, version, url, license)
VANTOR_REFLECT_RECORD(Credits, libraries)

// Credits::instance() followed by addJson.
void addCredits(std::string_view json);

namespace buildinfo {

// The built-in lists as JSON texts of the Credits form, made from the
// libraries this build is linked with.
const std::string& commonLibrariesJson();
const std::string& networkLibrariesJson();
const std::string& launcherLibrariesJson();

}  // namespace buildinfo
