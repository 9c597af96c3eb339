/*
 * Turns a library file into callable core functions and a LoaderState. The constructor does the
 * work in a fixed order: load the file, compare the interface version, look up the required
 * exports, then the optional ones and the launcher type. A failed required step sets an error
 * state and returns at once. The public methods then pass their arguments on through the stored
 * functions, handing strings over as C pointers that are good only during the call, so the core
 * must copy any text it keeps.
 */
#include "application/bootstrap/LibraryLoader.h"

namespace bootstrap {
namespace {

using AbiVersionFunction = std::int32_t (*)();
using RunLauncherFunction = std::int32_t (*)(const char*, const char*, const char*, int, char**);
using VersionInfoFunction = void (*)(const char*, const char*, const char*);
using TextFunction = void (*)(const char*);
using SetLauncherTypeFunction = bool (*)(const char*);
using SetLoggerFunction = void (*)(logging::LogHandle*);

// The cast checks nothing: Function must have exactly the signature the library exports under this
// name, or the call is undefined. The callers compare the result with null before they use it.
template <typename Function>
Function bind(const DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Function>(library.symbol(name));
}

}  // namespace

// Takes the plain number, so values outside LoaderState can be named too: 4 gives "Loaded", 5
// gives "INVALID". The cases must stay in step with the enum's values.
std::string loaderStateName(std::int32_t state) {
    switch (state) {
        case 0:
            return "NotLoaded";
        case 1:
            return "LoadErrorNotPresent";
        case 2:
            return "LoadErrorABIMismatch";
        case 3:
            return "LoadErrorBadType";
        case 4:
            return "Loaded";
        default:
            return "INVALID";
    }
}

LibraryLoader::LibraryLoader(const vantor::filesystem::path& file, std::int32_t requestedType)
    : run_([](const char*, const char*, const char*, int, char**) { return 1; }),
      setVersionInfo_([](const char*, const char*, const char*) {}),
      setLicenseInfo_([](const char*) {}),
      abiVersion_([] { return -1; }),
      setLogger_([](logging::LogHandle*) {}) {
    library_ = DynamicLibrary::load(file, loadError_);
    if (!library_.loaded()) {
        state_ = LoaderState::LoadErrorNotPresent;
        return;
    }
    // The version is asked for before any other export is looked up, because the signatures used
    // below hold only for kSupportedAbiVersion.
    const auto abi = bind<AbiVersionFunction>(library_, "GetABIVersion");
    if (abi == nullptr || abi() != kSupportedAbiVersion) {
        state_ = LoaderState::LoadErrorABIMismatch;
        library_.unload();
        return;
    }
    abiVersion_ = abi;
    const auto run = bind<RunLauncherFunction>(library_, "RunLauncher");
    const auto versionInfo = bind<VersionInfoFunction>(library_, "SetBootstrapVersionInfo");
    if (run == nullptr || versionInfo == nullptr) {
        state_ = LoaderState::LoadErrorABIMismatch;
        library_.unload();
        return;
    }
    run_ = run;
    setVersionInfo_ = versionInfo;
    if (const auto license = bind<TextFunction>(library_, "SetBootstrapLicenseInfo")) {
        setLicenseInfo_ = license;
    }
    if (const auto logger = bind<SetLoggerFunction>(library_, "SetLogger")) {
        setLogger_ = logger;
    }
    // Without the export each type is refused. That fails requests 1 and 2 below, while type 0
    // still loads because its answer is not looked at.
    std::function<bool(const char*)> setType = [](const char*) { return false; };
    if (const auto type = bind<SetLauncherTypeFunction>(library_, "SetLauncherType")) {
        setType = type;
    }
    switch (requestedType) {
        case 0:
            setType("tarvelund");
            launcherType_ = 0;
            break;
        case 1:
        case 2:
            if (!setType(requestedType == 1 ? "quellmar" : "unified")) {
                // Unlike the mismatch cases, the library stays loaded here until the destructor
                // runs.
                state_ = LoaderState::LoadErrorBadType;
                return;
            }
            launcherType_ = requestedType;
            break;
        // Any other number, 7 for example, becomes type 0 without the core being told a type.
        default:
            launcherType_ = 0;
            break;
    }
    setManifestUrl_ = [](const char*) {};
    if (const auto url = bind<TextFunction>(library_, "SetUpdateManifestURL")) {
        setManifestUrl_ = url;
    }
    state_ = LoaderState::Loaded;
}

LibraryLoader::~LibraryLoader() {
    library_.unload();
}

std::int32_t LibraryLoader::runLauncher(const std::string& workFolder,
                                        const std::string& javaExecutable,
                                        const std::string& lockFolder, int argc, char** argv) {
    return run_(workFolder.c_str(), javaExecutable.c_str(), lockFolder.c_str(), argc, argv);
}

void LibraryLoader::setBootstrapVersionInfo(const std::string& name, const std::string& commit,
                                            const std::string& time) {
    setVersionInfo_(name.c_str(), commit.c_str(), time.c_str());
}

void LibraryLoader::setBootstrapLicenseInfo(const std::string& creditsJson) {
    setLicenseInfo_(creditsJson.c_str());
}

void LibraryLoader::setUpdateManifestUrl(const std::string& url) {
    // Empty when the constructor returned early; calling an empty std::function would throw.
    if (setManifestUrl_) {
        setManifestUrl_(url.c_str());
    }
}

void LibraryLoader::setLogger(logging::LogHandle* handle) {
    setLogger_(handle);
}

}  // namespace bootstrap
