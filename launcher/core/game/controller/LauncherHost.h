#pragma once
// What the game controller reads of the launcher controller. Threads: any; the
// launcher controller outlives every game controller.

#include <memory>
#include <optional>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/path.h"

namespace tarvelund_java {

class LauncherHost {
public:
    virtual ~LauncherHost() = default;
    virtual vantor::filesystem::path workDirectory() const = 0;
    // The Java runtime handed to the core at start-up, when there is one.
    virtual std::optional<vantor::filesystem::path> javaRuntimePath() const = 0;
    virtual std::shared_ptr<vantor::net::NetQueue> netQueue() const = 0;
    // Closes the launcher's main window; the shell moves the work to its thread.
    virtual void closeMainWindow() = 0;
};

}  // namespace tarvelund_java
