// Runs the local services until it is sent SIGINT or SIGTERM.
//
//   local_services --game-jar GAME.jar --state-dir DIR [--core liblauncher.so]
//                  [--runtime JAVA_DIR] [--data-mb N] [--game-end-file FILE]
//                  [--data-hold-file FILE]
//
// Once every service listens it writes DIR/environment.sh (the variables that
// point the launcher at them, as "export" lines) and prints one line
// "ready DIR/environment.sh" on standard output.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/local_services/LocalServices.h"

namespace {

int usage(const std::string& problem) {
    std::cerr << "local_services: " << problem << "\n"
              << "usage: local_services --game-jar FILE --state-dir DIR [--core FILE] "
                 "[--runtime DIR] [--data-mb N] [--game-end-file FILE] [--data-hold-file FILE]\n";
    return 2;
}

void writeAtomically(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, file);
}

}  // namespace

int main(int argc, char** argv) {
    local_services::LocalServicesOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) {
            return usage("missing value for " + argument);
        }
        const std::string value = argv[++i];
        if (argument == "--core") {
            options.core = value;
        } else if (argument == "--runtime") {
            options.runtime = value;
        } else if (argument == "--game-jar") {
            options.gameJar = value;
        } else if (argument == "--state-dir") {
            options.stateFolder = value;
        } else if (argument == "--data-hold-file") {
            options.secondGame.holdFile = value;
        } else if (argument == "--game-end-file") {
            options.gameEndFile = value;
        } else if (argument == "--data-mb") {
            const long megabytes = std::strtol(value.c_str(), nullptr, 10);
            if (megabytes <= 0 || megabytes > 4096) {
                return usage("--data-mb wants 1 to 4096");
            }
            options.secondGame.dataBytes = static_cast<std::size_t>(megabytes) << 20;
        } else {
            return usage("unknown option " + argument);
        }
    }
    if (options.gameJar.empty() || options.stateFolder.empty()) {
        return usage("--game-jar and --state-dir are required");
    }

    // Blocked before any service thread starts, so that every thread leaves
    // the two signals to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        local_services::LocalServices services(options);
        const std::filesystem::path script = options.stateFolder / "environment.sh";
        writeAtomically(script, services.environmentScript());
        std::cout << "ready " << script.string() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        std::cout << "stopping on signal " << received << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "local_services: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
