#pragma once
// Everything a local run of the launcher talks to, started together: the
// content service with the bootstrap's components (the core and a Java
// runtime), the Java game's metadata with one version, the second game's
// product manifests, the account API, and fakes of the identity service, the
// legacy authentication service and the services API. `environment()` gives
// the variables that point the bootstrap and the core at them.
//
// Threads: construct and read on one thread; the services answer on their
// own threads until the object is destroyed.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/local_services/JavaGameRelease.h"
#include "tools/local_services/SecondGameRelease.h"

namespace local_services {

struct LocalServicesOptions {
    // The core library published as "launcher-core" (with the
    // "web-extensions" folder beside it, when there is one); empty: not published.
    std::filesystem::path core;
    // A Java runtime folder published as "jre-x64"; empty: not published.
    std::filesystem::path runtime;
    // The Java test game's jar.
    std::filesystem::path gameJar;
    // When set, the game runs until this file exists (see JavaGameVersion).
    std::filesystem::path gameEndFile;
    // Where the joined certificate bundle is written.
    std::filesystem::path stateFolder;
    SecondGameSettings secondGame;
    std::string legacyUser = "corin";
    std::string legacyPassword = "correct horse";
};

class LocalServices {
public:
    explicit LocalServices(const LocalServicesOptions& options);
    ~LocalServices();
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    // Name and value pairs, in a stable order.
    const std::vector<std::pair<std::string, std::string>>& environment() const {
        return environment_;
    }
    // The same as lines of "export NAME='value'" that a shell can source.
    std::string environmentScript() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::vector<std::pair<std::string, std::string>> environment_;
    // The sign-ins and answers the fake peers hold, read at the start and
    // written when the services stop, so that a local run keeps them.
    std::filesystem::path stateFile_;
};

}  // namespace local_services
