#pragma once
// The open-source notices: one entry per library the launcher is made of.

#include <string>
#include <vector>

struct CreditsLibrary {
    std::string name;
    std::string version;
    std::string url;
    std::string license;
};

struct Credits {
    std::vector<CreditsLibrary> libraries;
};
