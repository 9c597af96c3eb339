#pragma once
// Publishes one version of the Java game as the metadata service does: the
// version list below "<base>/tv/game/version_manifest.json", the version file
// at an address named by its SHA-1, its client jar, an asset index without
// objects.
//
// Threads: one thread publishes; the service answers on its own threads.

#include <string>

#include "tests/fixtures/loopback_service/LoopbackService.h"

namespace local_services {

struct JavaGameVersion {
    std::string id = "1.0-local";
    // The jar whose main class is the game.
    std::string clientJar;
    std::string mainClass = "TestGame";
    // Log lines the game writes before it waits, and how long it waits.
    int lines = 40;
    int sleepMilliseconds = 4000;
    // When set, the game runs until this file exists instead, so that whoever
    // watches it decides when it ends.
    std::string endFile;
};

class JavaGameRelease {
public:
    JavaGameRelease(vantor::test::LoopbackService& service, const JavaGameVersion& version);

    // The metadata base address the launcher is given (ends in "/tv").
    std::string metadataBaseUrl() const;
    const std::string& versionFileText() const { return versionFile_; }

private:
    vantor::test::LoopbackService& service_;
    std::string versionFile_;
};

}  // namespace local_services
