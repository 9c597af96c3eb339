#pragma once
// The record every decision of the bootstrap rests on: where the program
// lives and keeps its data, where the components and temporary files go,
// which options were given, whether updates run, and the message texts.
// Built on the main thread by the entry point and the main flow; read-only
// afterwards. It refers to the process's argument list, which outlives it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/launchplatform/OsFacts.h"

namespace bootstrap {

enum class UpdateMode : std::int32_t { None = 0, Normal = 1, Forced = 2 };

// What the process is and runs on; the entry point queries it once.
struct ProcessFacts {
    vantor::filesystem::path applicationFolder;
    vantor::filesystem::path executableName;
    OsFacts os;
};

// The running executable's folder and name, and the system's facts.
ProcessFacts queryProcessFacts();

struct BootstrapMessages {
    std::string caption;
    std::string networkFailure;
    std::string nativeLauncherUpdateFailed;
    std::string gameLauncherUpdateFailed;
    std::string runtimeUpdateFailed;
    std::string launcherStartFailed;
    // Added to an update's failure message when the disk had too little room.
    std::string spaceShort;
    // Empty unless their check failed.
    std::string startFolder;
    std::string applicationFolder;
};

class BootstrapContext {
public:
    // Appends "--nativeLauncherVersion" and the version to `arguments` (once:
    // an earlier pair, also one forwarded by the updater, is replaced), parses
    // the options, makes the application folder the current one, derives and
    // creates the folders and checks them.
    BootstrapContext(std::vector<std::string>& arguments, const ProcessFacts& facts,
                     vantor::filesystem::base_filesystem& fs);

    vantor::filesystem::path applicationFolder;
    vantor::filesystem::path workFolder;
    vantor::filesystem::path executableName;
    std::string javaLauncherFile = "launcher.jar";
    std::string javaLauncherMainClass;
    vantor::filesystem::path launcherComponentFolder;
    vantor::filesystem::path javaRuntimeFolder;
    std::string runtimeComponentName;
    vantor::filesystem::path temporaryFolder;
    // Empty when the temporary folder is private to the user; else why not.
    std::string temporaryFolderProblem;
    std::optional<vantor::filesystem::path> lockFolder;
    bool is64Bit = false;
    UpdateMode updateMode = UpdateMode::Normal;
    BootstrapMessages messages;
    OsFacts os;
    std::vector<std::string>& arguments;
};

// The options' matching rule: the argument, lower-cased, starts with the key,
// lower-cased.
bool optionMatches(const std::string& argument, const std::string& key);

// The arguments that begin with "--" and are no option or switch of the
// bootstrap (values given after "=" or as the next argument are not looked at).
std::vector<std::string> unknownOptions(const std::vector<std::string>& arguments);

// The arguments from the first one that begins with "--" on, without every
// "--repair" and "--skipUpdate" (matched as the options are).
std::vector<std::string> forwardedArguments(const BootstrapContext& context);

// Whether some argument equals the switch exactly.
bool hasSwitch(const std::vector<std::string>& arguments, const std::string& name);

// The user's application-data folder joined with "." + name.
vantor::filesystem::path appDataFolder(const std::string& name);

// "<game>" replaced by "Tarvelund Quellmar" at every occurrence.
std::string substituteGameName(std::string text);

void logEnvironment(const BootstrapContext& context);

// Reads a whole configuration file, logging why when it cannot.
bool readConfigurationFile(vantor::filesystem::base_filesystem& fs,
                           const vantor::filesystem::path& file, std::string& text);
// Strict JSON; logs "Failed to parse configuration file: " and why.
bool parseConfiguration(const std::string& text, Json::Value& root);

// "launcher_settings.json" of the work folder, read and parsed.
bool readSettings(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context,
                  Json::Value& root);

}  // namespace bootstrap
