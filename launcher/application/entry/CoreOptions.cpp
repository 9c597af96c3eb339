/*
 * Declares the launcher's options with cxxopts and parses an argument list into the caller's
 * strings. Each option is bound directly to its string, so values already there serve as defaults
 * for options that are absent.
 */
#include "launcher/application/entry/CoreOptions.h"

#include <cxxopts.hpp>

#include <cstdio>
#include <iostream>

namespace launcher_entry {

bool parseLauncherOptions(const std::vector<std::string>& arguments, std::string& workDir,
                          std::string& lockDir, std::string& config) {
    bool help = false;
    cxxopts::Options options("Tarvelund Launcher", "The Tarvelund Launcher");
    options.allow_unrecognised_options();
    options.add_options("")("w,workDir", "Launcher working directory",
                            cxxopts::value<std::string>(workDir), "")(
        "l,lockDir", "Restrict launcher to directory", cxxopts::value<std::string>(lockDir), "")(
        "c,config", "Launcher configuration", cxxopts::value<std::string>(config), "")(
        "h,help", "Display this message", cxxopts::value<bool>(help), "");

    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    // The parser takes the first element as the program name, which getCommandLineArguments has
    // dropped; without this filler the first real option would be skipped. The pointers borrow
    // from arguments, which must stay unchanged during the parse.
    argv.push_back("launcher");
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    options.parse(static_cast<int>(argv.size()), argv.data());
    if (help) {
        std::cout << options.help() << std::endl;
        return false;
    }
    return true;
}

}  // namespace launcher_entry
