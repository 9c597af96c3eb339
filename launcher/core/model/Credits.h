#pragma once
// The open-source notices: one entry per library the launcher is made of.

#include <string>
#include <vector>
#include "common/src/reflection/Reflection.h"

struct CreditsLibrary {
    std::string name;
    std::string version;
    std::string url;
    std::string license;
};

struct Credits {
    std::vector<CreditsLibrary> libraries;
};

VANTOR_REFLECT_RECORD(CreditsLibrary, name, version, url, license)
VANTOR_REFLECT_RECORD(Credits, libraries)
