// The updater: started by the bootstrap with its executable's name, the new
// executable's name and the options to forward; swaps the two once the
// bootstrap has ended and starts it again.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Patchwell/updater/UpdaterProgram.h"
#include "common/src/utils/filesystem/default_filesystem.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return patchwell::updaterMain(arguments, vantor::filesystem::default_bootstrap_filesystem(),
                                  VANTOR_REINSTALL_LINK, std::chrono::seconds(1));
}
