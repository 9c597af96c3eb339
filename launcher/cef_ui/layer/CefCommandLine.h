#pragma once
// A process command line: the program, switches ("--name" or "--name=value")
// and plain arguments, in order. Built and read on one thread at a time.

#include <string>
#include <vector>

#include "launcher/cef_ui/base/CefBase.h"

class CefCommandLine {
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    // Replaces the content with argv (argv[0] is the program).
    void InitFromArgv(int argc, const char* const* argv);
    void InitFromArguments(const std::vector<std::string>& arguments);
    // The current process's own command line (/proc/self/cmdline); left empty
    // when it cannot be read.
    void InitFromProcess();

    bool HasSwitch(const std::string& name) const;
    std::string GetSwitchValue(const std::string& name) const;
    void AppendSwitch(const std::string& name);
    void AppendSwitchWithValue(const std::string& name, const std::string& value);
    const std::vector<std::string>& GetArguments() const { return arguments_; }
    const std::string& GetProgram() const { return program_; }
    // Every element, each quoted where it holds a space, joined by spaces.
    std::string GetCommandLineString() const;
    std::vector<std::string> GetArgv() const;

private:
    std::string program_;
    std::vector<std::pair<std::string, std::string>> switches_;
    std::vector<std::string> arguments_;
};
