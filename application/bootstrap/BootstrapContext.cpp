/*
 * Builds the bootstrap's context from the command line, the process facts and the build info, and
 * reads the settings file from the work folder it settled on. The constructor works in order:
 * options, current folder, work folder, then defaults for the folders no option named. File system
 * failures there become texts in messages or temporaryFolderProblem, so the caller has to look at
 * them. Parsing, the search for unknown options and forwarding share optionMatches and so accept
 * the same spellings of the options that take a folder, --skipUpdate and --repair.
 */
#include "application/bootstrap/BootstrapContext.h"

#include <algorithm>

#include "application/bootstrap/BootstrapBuildInfo.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/launchplatform/ExecutablePath.h"
#include "common/src/utils/launchplatform/PrivateFolder.h"
#include "common/src/utils/launchplatform/ProxySettings.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/SystemQueries.h"
#include "common/src/utils/tables/SharedConstants.h"
#include "common/src/utils/text/StringUtils.h"

namespace bootstrap {

using vantor::filesystem::path;

namespace {

constexpr const char* kVersionOption = "--nativeLauncherVersion";

// Changes only A to Z, independent of the locale; bytes of multi-byte characters pass through
// unchanged.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// The text after the first "=", else the next argument.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments,
                                       std::size_t index) {
    // Splitting at the first equals sign keeps later ones in the value: --workDir=/a=b gives /a=b.
    // An option ending in the sign gives an empty text, while nullopt means that no argument
    // follows.
    const std::string& argument = arguments[index];
    if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        return argument.substr(equals + 1);
    }
    if (index + 1 < arguments.size()) {
        return arguments[index + 1];
    }
    return std::nullopt;
}

void removeVersionPair(std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size();) {
        if (arguments[i] == kVersionOption) {
            // A key given last has no value, so the end is capped at the size. The index stays put
            // after erasing because the next argument has moved into its place: from a, key, 1.0,
            // b the pair at 1 and 2 goes, and index 1 is then b.
            const std::size_t end = std::min(i + 2, arguments.size());
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                            arguments.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            ++i;
        }
    }
}

}  // namespace

// Collects what has to be asked of the system, so that the constructor can also be given facts
// from elsewhere.
ProcessFacts queryProcessFacts() {
    ProcessFacts facts;
    facts.applicationFolder = platform::executableDirectory();
    facts.executableName = path(executableFileName());
    facts.os = queryOsFacts();
    return facts;
}

// Compares the beginning only and ignores ASCII case, so that --WORKDIR=/x matches --workDir. A
// longer word such as --repairAll matches --repair as well, so a new option must not begin with
// the name of an existing one.
bool optionMatches(const std::string& argument, const std::string& key) {
    return lowerAscii(argument).rfind(lowerAscii(key), 0) == 0;
}

std::vector<std::string> unknownOptions(const std::vector<std::string>& arguments) {
    // Options with a value, then those without; the switches are whole arguments.
    static const char* const valued[] = {"--workDir", "--tmpDir", "--lockDir",
                                         "--launcherComponentDir"};
    static const char* const plain[] = {"--skipUpdate", "--repair"};
    static const char* const switches[] = {"--launcherui", "--clean", kVersionOption};
    std::vector<std::string> unknown;
    // Arguments without leading dashes are not reported. An option with a separate value skips
    // that value, even if it starts with dashes: from --workDir, --data, --foo only --foo is
    // reported. The switches need their exact case, so --Clean is reported while --REPAIR is not.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("--", 0) != 0) {
            continue;
        }
        const auto matches = [&argument](const char* key) { return optionMatches(argument, key); };
        if (std::any_of(std::begin(valued), std::end(valued), matches)) {
            if (argument.find('=') == std::string::npos) {
                ++i;
            }
        } else if (std::none_of(std::begin(plain), std::end(plain), matches) &&
                   std::find(std::begin(switches), std::end(switches), argument) ==
                       std::end(switches)) {
            unknown.push_back(argument);
        } else if (argument == kVersionOption) {
            // The pair the constructor appends has its value in the next argument, which is
            // skipped here.
            ++i;
        }
    }
    return unknown;
}

std::vector<std::string> forwardedArguments(const BootstrapContext& context) {
    const auto& arguments = context.arguments;
    // What stands before the first argument with dashes is dropped; after it, plain values are
    // kept, since they may belong to an option. launcher, --repair, --workDir, /d becomes
    // --workDir, /d. With no such argument the result is empty.
    auto first = std::find_if(arguments.begin(), arguments.end(),
                              [](const std::string& a) { return a.rfind("--", 0) == 0; });
    std::vector<std::string> forwarded;
    for (auto it = first; it != arguments.end(); ++it) {
        // These two choose the update mode of the present run and are not passed on.
        if (!optionMatches(*it, "--repair") && !optionMatches(*it, "--skipUpdate")) {
            forwarded.push_back(*it);
        }
    }
    return forwarded;
}

// Unlike optionMatches, this needs the whole argument in its exact case.
bool hasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

path appDataFolder(const std::string& name) {
    const path base = platform::localAppDataPath();
    // An empty path or "." means that the system named no data folder; the current folder itself
    // is then used, without the dotted subfolder.
    if (base.empty() || base == path::from_native(".")) {
        return path::from_native(".");
    }
    return base / ("." + name);
}

std::string substituteGameName(std::string text) {
    static const std::string placeholder = "<game>";
    static const std::string name = "Tarvelund Quellmar";
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), name);
        // Continues after the inserted name, so the replaced text is not searched again. "<game>
        // Launcher" becomes "Tarvelund Quellmar Launcher".
        at += name.size();
    }
    return text;
}

BootstrapContext::BootstrapContext(std::vector<std::string>& args, const ProcessFacts& facts,
                                   vantor::filesystem::base_filesystem& fs)
    : executableName(facts.executableName), os(facts.os), arguments(args) {
    const BootstrapBuildInfo& build = bootstrapBuildInfo();
    // The user's arguments are parsed before the pair is appended, so that an
    // option given last without a value does not take the pair's key as one.
    removeVersionPair(arguments);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionMatches(argument, "--workDir")) {
            if (auto value = optionValue(arguments, i)) {
                workFolder = path::from_native(*value);
            }
        } else if (optionMatches(argument, "--tmpDir")) {
            if (auto value = optionValue(arguments, i)) {
                temporaryFolder = path::from_native(*value);
            }
        } else if (optionMatches(argument, "--lockDir")) {
            if (auto value = optionValue(arguments, i)) {
                lockFolder = path::from_native(*value);
            }
        } else if (optionMatches(argument, "--skipUpdate")) {
            // --skipUpdate wins over --repair in either order: given first, it keeps the branch
            // below from setting Forced; given last, it overwrites Forced.
            updateMode = UpdateMode::None;
        } else if (optionMatches(argument, "--repair")) {
            if (updateMode != UpdateMode::None) {
                updateMode = UpdateMode::Forced;
            }
        } else if (optionMatches(argument, "--launcherComponentDir")) {
            if (auto value = optionValue(arguments, i)) {
                launcherComponentFolder = path::from_native(*value);
                // A launcher folder chosen by hand also turns updates off, but only if a value was
                // given.
                updateMode = UpdateMode::None;
            }
        }
    }

    // Appended after parsing, and after any old pair was removed, so the arguments hold the pair
    // once, with this build's version.
    arguments.push_back(kVersionOption);
    arguments.push_back(build.version);

    std::error_code ec;
    applicationFolder = facts.applicationFolder;
    std::string applicationFolderError;
    // A failure does not end the construction; its text is kept for the message at the end. The
    // relative paths used below depend on the current folder, so this comes before any folder is
    // made.
    if (!fs.set_current_path(applicationFolder, ec)) {
        applicationFolderError = ec.message();
    }

    is64Bit = os.is64Bit;
    runtimeComponentName = is64Bit ? "jre-x64" : "jre-x86";

    if (workFolder.empty()) {
        workFolder = appDataFolder(build.dataFolderName);
    }
    // Checked and created as the one folder it names: "X/new/../work" is
    // "X/work", and no stray folder "new" is left behind.
    workFolder = workFolder.lexically_normal();
    if (workFolder.empty()) {
        workFolder = path::from_native(".");
    }
    // A fresh install has no work folder yet: it is made before the check,
    // so that the first start does not stop at the check.
    std::error_code createError;
    fs.create_directories(workFolder, createError);
    std::error_code checkError;
    const bool isDirectory =
        fs.status(workFolder, checkError).type == vantor::filesystem::file_type::directory;
    // The second create_directories must report success for a folder that is already there, unlike
    // the one in std::filesystem, which returns false then; otherwise a valid folder would be
    // refused here.
    if (!isDirectory || !fs.create_directories(workFolder, checkError)) {
        messages.startFolder = "Cannot start Tarvelund in \"" + workFolder.native() +
                               "\": the specified path is not a valid directory.";
        // If the path names an ordinary file, looking at it can succeed without an error; the
        // earlier attempt to create the folder then supplies the reason.
        const std::error_code& reason = checkError ? checkError : createError;
        if (reason) {
            messages.startFolder += " Error message: \"" + reason.message() + "\"";
        }
    }

    // Set only now because the default lies in the application folder; a folder given by option is
    // kept.
    if (launcherComponentFolder.empty()) {
        launcherComponentFolder = applicationFolder / "game";
    }
    javaRuntimeFolder = applicationFolder / "runtime" / runtimeComponentName;
    // An empty result from defaultTemporaryFolder is not handed to preparePrivateFolder but gets
    // its own text below. An empty temporaryFolderProblem means that the folder may be used.
    if (temporaryFolder.empty()) {
        temporaryFolder = defaultTemporaryFolder(fs, ec);
    }
    // The temporary folder holds unchecked downloads and the digest caches:
    // one that another user could have made or can write into is reported
    // and never used (the updates then work in a fresh private folder).
    temporaryFolderProblem = temporaryFolder.empty() ? "there is no private runtime folder"
                                                     : preparePrivateFolder(fs, temporaryFolder);
    if (!temporaryFolderProblem.empty()) {
        LOG_WARNING(config) << "The temporary folder " << temporaryFolder
                            << " is not private and will not be used: " << temporaryFolderProblem;
    }
    // Errors are ignored here: a work folder that cannot be used has already been reported in
    // messages.startFolder.
    for (const path* folder : {&workFolder, &launcherComponentFolder}) {
        std::error_code ignored;
        if (!fs.exists(*folder, ignored)) {
            fs.create_directories(*folder, ignored);
        }
    }
    javaLauncherMainClass = build.javaLauncherMainClass;

    messages.caption = substituteGameName("<game> Launcher");
    messages.networkFailure = "Unable to initialize the network library.";
    messages.nativeLauncherUpdateFailed =
        substituteGameName("Unable to update the <game> Native Launcher");
    messages.gameLauncherUpdateFailed =
        substituteGameName("Unable to update the <game> Game Launcher");
    messages.runtimeUpdateFailed =
        substituteGameName("Unable to update the <game> Runtime Environment");
    messages.spaceShort =
        "There is not enough free space on the disk. Please free some space and start the "
        "launcher again.";
    messages.launcherStartFailed = substituteGameName(
        "Unable to start the <game> Runtime Environment. This is most likely caused by a "
        "corruption. Please try to reinstall <game>.");
    // Filled only after a failed change of folder, with the reason saved above.
    if (!applicationFolderError.empty()) {
        messages.applicationFolder = "Cannot access application directory \"" +
                                     applicationFolder.native() +
                                     "\". Error message: " + applicationFolderError;
    }
}

void logEnvironment(const BootstrapContext& context) {
    const BootstrapBuildInfo& build = bootstrapBuildInfo();
    LOG_INFO(config) << "Native Launcher Version: " << build.version;
    LOG_INFO(config) << "Operating System: " << context.os.productName;
    // This is the default folder, which differs from the game data directory below when --workDir
    // was given.
    LOG_INFO(config) << "Application Data directory: " << appDataFolder(build.dataFolderName);
    LOG_INFO(config) << "Executable Path: " << context.executableName;
    LOG_INFO(config) << "App Directory dir: " << context.applicationFolder;
    LOG_INFO(config) << "Game data directory: " << context.workFolder;
    LOG_INFO(config) << "Launcher dir: " << context.launcherComponentFolder;
    LOG_INFO(config) << "Java dir: " << context.javaRuntimeFolder;
    LOG_INFO(config) << "TmpDir dir: " << context.temporaryFolder;
    LOG_INFO(config) << "x64: " << (context.is64Bit ? "true" : "false");
    // Only the presence of each proxy setting is logged, not its address or list.
    const ProxySettings& proxy = processProxySettings();
    if (!proxy.autoConfigUrl.empty()) {
        LOG_INFO(config) << "Auto configured proxy is used";
    }
    if (!proxy.proxy.empty()) {
        LOG_INFO(config) << "Specified proxy is used";
    }
    if (!proxy.bypassList.empty()) {
        LOG_INFO(config) << "A Proxy bypass list is used ";
    }
}

// Returns true with the content in text. If the size or the opening fails, text keeps its old
// content; after a failed read or close it may hold some or all of the file, so it counts only
// when the result is true.
bool readConfigurationFile(vantor::filesystem::base_filesystem& fs, const path& file,
                           std::string& text) {
    std::error_code ec;
    const std::uint64_t size = fs.file_size(file, ec);
    if (ec) {
        LOG_BREADCRUMB(Error, config)
            << "Failed to determine configuration file size: " << ec.message();
        return false;
    }
    vantor::filesystem::file_handle handle = fs.open_file(file, "rb", ec);
    if (handle == nullptr) {
        LOG_BREADCRUMB(Error, config) << "Failed to open configuration file: " << ec.message();
        return false;
    }
    text.clear();
    std::string piece;
    // Asks only for the bytes still lacking from the size found at the start, so anything appended
    // meanwhile is not read. An empty piece ends the loop if the file has become shorter, and the
    // shorter text is then accepted unless ec is set.
    while (text.size() < size && fs.read_file(handle, piece, size - text.size(), ec) &&
           !piece.empty()) {
        text += piece;
    }
    if (ec) {
        LOG_BREADCRUMB(Error, config) << "Failed to read configuration file: " << ec.message();
        std::error_code ignored;
        // The handle is closed on this path too, with a separate error code because the read error
        // is the one that counts.
        fs.close_file(handle, ignored);
        return false;
    }
    if (!fs.close_file(handle, ec)) {
        LOG_BREADCRUMB(Error, config) << "Failed to close configuration file: " << ec.message();
        return false;
    }
    return true;
}

bool parseConfiguration(const std::string& text, Json::Value& root) {
    reflection::ErrorContext errors(std::string("launcher_settings"));
    if (!reflection::parseJson(root, text, errors)) {
        std::string reason;
        // The parser may report several errors; their texts are joined without a separator into
        // one log entry.
        for (const auto& error : errors.errors()) {
            reason += error.second;
        }
        LOG_BREADCRUMB(Error, config) << "Failed to parse configuration file: " << reason;
        return false;
    }
    return true;
}

bool readSettings(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context,
                  Json::Value& root) {
    std::string text;
    // The text is parsed only after a complete read, so root is not touched when the file is
    // missing or unreadable. Both failures give false; the log tells them apart.
    return readConfigurationFile(fs, context.workFolder / std::string(tables::kSettingsFileName),
                                 text) &&
           parseConfiguration(text, root);
}

}  // namespace bootstrap
