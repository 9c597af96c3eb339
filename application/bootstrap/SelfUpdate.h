#pragma once
// The bootstrap's own update: a running program cannot replace its own
// file, so the new one is downloaded beside it and the updater, written from
// the bootstrap's built-in copy, swaps them after this process has ended.
// Main thread only.

#include "application/bootstrap/BootstrapContext.h"
#include "application/bootstrap/ProgressWindow.h"
#include "application/bootstrap/UpdateConfiguration.h"
#include "common/src/net/NetQueue.h"

namespace bootstrap {

// True when the updater was started; the caller then ends with exit code 0.
bool UpdateBootstrap(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                     const ChosenRelease& release, ProgressWindow& window,
                     const BootstrapContext& context);

// Removes what a self-update leaves beside the program (the download
// "<name>.tmp", the updater's "<name>.backup" and "<name>.backup.tmp"), which
// nothing needs once a bootstrap runs. Only while holding the single-instance
// lock, which the updater holds while it swaps the files.
void removeSelfUpdateLeftovers(vantor::filesystem::base_filesystem& fs,
                               const BootstrapContext& context);

}  // namespace bootstrap
