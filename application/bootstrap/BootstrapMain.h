#pragma once
// The bootstrap's entry point and main flow: child mode for the embedded
// browser's processes, or a user start with its single-instance lock,
// updates and hand-over to the core. Everything runs on the main thread.

#include <string>
#include <vector>

#include "application/bootstrap/BootstrapContext.h"
#include "application/bootstrap/ProgressWindow.h"
#include "common/src/net/NetQueue.h"

namespace bootstrap {

// The whole program; `arguments` without the program name. The exit code.
int bootstrapMain(std::vector<std::string> arguments, const ProcessFacts& facts,
                  vantor::filesystem::base_filesystem& fs);

int runBootstrap(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                 ProgressWindow& window, std::vector<std::string>& arguments,
                 const ProcessFacts& facts);

int updateAndStart(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                   const BootstrapContext& context, ProgressWindow& window);

bool updateRuntimeComponents(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                             const BootstrapContext& context, ProgressWindow& window,
                             const class LauncherConfiguration& configuration);

int uninstallProductLibrary(vantor::filesystem::base_filesystem& fs,
                            const BootstrapContext& context);

// Whether a product-library folder named by the settings file may be removed
// with everything in it: not a root, not the home folder, not the work or
// application folder (nor a folder holding one of them), and a directory.
bool mayRemoveProductLibrary(vantor::filesystem::base_filesystem& fs,
                             const vantor::filesystem::path& folder,
                             const BootstrapContext& context, std::string& reason);

}  // namespace bootstrap
