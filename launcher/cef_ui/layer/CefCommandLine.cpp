/*
 * Splits a list of arguments into program, switches and plain arguments, and puts such a list
 * together again. The other two Init methods only gather the strings and leave the parsing to
 * InitFromArguments. Switches stay in a list with duplicates, which is what lets a later one
 * override an earlier one.
 */
#include "launcher/cef_ui/layer/CefCommandLine.h"

#include <fstream>
#include <iterator>

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
    return std::make_shared<CefCommandLine>();
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv != nullptr; ++i) {
        // A null element becomes an empty string, so the elements after it keep their positions.
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    InitFromArguments(arguments);
}

void CefCommandLine::InitFromArguments(const std::vector<std::string>& arguments) {
    program_.clear();
    switches_.clear();
    arguments_.clear();
    bool switchesEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& item = arguments[i];
        if (i == 0) {
            program_ = item;
            continue;
        }
        if (!switchesEnded && item == "--") {
            switchesEnded = true;
            continue;
        }
        // A lone "--" after the first one, and single-dash items such as "-v", fall through to the
        // plain arguments. Only the first '=' splits: "--url=a=b" has it at index 5, which gives
        // the name "url" (3 characters from index 2) and the value "a=b".
        if (!switchesEnded && item.size() > 2 && item.compare(0, 2, "--") == 0) {
            auto equals = item.find('=');
            if (equals == std::string::npos) {
                switches_.emplace_back(item.substr(2), std::string());
            } else {
                switches_.emplace_back(item.substr(2, equals - 2), item.substr(equals + 1));
            }
            continue;
        }
        arguments_.push_back(item);
    }
}

void CefCommandLine::InitFromProcess() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    // The kernel ends each argument with a zero byte, so two in a row mean an empty argument,
    // which is kept. A last piece without that byte is added after the loop.
    for (char c : raw) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        arguments.push_back(current);
    }
    InitFromArguments(arguments);
}

bool CefCommandLine::HasSwitch(const std::string& name) const {
    for (const auto& entry : switches_) {
        if (entry.first == name) {
            return true;
        }
    }
    return false;
}

// Empty both for a missing switch and for one without a value; HasSwitch tells them apart.
std::string CefCommandLine::GetSwitchValue(const std::string& name) const {
    // The last occurrence wins, as a later switch overrides an earlier one.
    std::string value;
    for (const auto& entry : switches_) {
        if (entry.first == name) {
            value = entry.second;
        }
    }
    return value;
}

void CefCommandLine::AppendSwitch(const std::string& name) {
    switches_.emplace_back(name, "");
}

void CefCommandLine::AppendSwitchWithValue(const std::string& name, const std::string& value) {
    switches_.emplace_back(name, value);
}

std::vector<std::string> CefCommandLine::GetArgv() const {
    std::vector<std::string> argv;
    argv.push_back(program_);
    for (const auto& entry : switches_) {
        // An empty value is written without '=', so "--a=" comes back as "--a".
        argv.push_back("--" + entry.first + (entry.second.empty() ? "" : "=" + entry.second));
    }
    if (!arguments_.empty()) {
        // Switches move ahead of the arguments: "app x --v" becomes "app --v -- x". The separator
        // keeps an argument that starts with "--" from being read as a switch when the list is
        // parsed again.
        argv.emplace_back("--");
        argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    }
    return argv;
}

std::string CefCommandLine::GetCommandLineString() const {
    std::string text;
    for (const auto& item : GetArgv()) {
        if (!text.empty()) {
            text += ' ';
        }
        if (item.find(' ') != std::string::npos) {
            text += '"' + item + '"';
        } else {
            text += item;
        }
    }
    return text;
}
