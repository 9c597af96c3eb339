#pragma once
// Handing the user over to the launcher: the core library run in this
// process, or on Windows older than 7 the Java-based launcher started with
// the runtime. Main thread only; StartLibrary returns when the core ends.

#include "application/bootstrap/BootstrapContext.h"

namespace bootstrap {

// The core's file in the launcher-component folder.
vantor::filesystem::path coreLibraryPath(const vantor::filesystem::path& componentFolder);

bool StartLibrary(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context,
                  int argc, char** argv);

// The arguments the Java-based launcher is started with.
std::vector<std::string> javaLauncherArguments(const BootstrapContext& context);

bool startJar(const BootstrapContext& context);

}  // namespace bootstrap
