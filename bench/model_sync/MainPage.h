#pragma once
// The main window's page of the launcher running in this process, reached
// from a thread other than the UI thread: each call posts its work to the UI
// thread and waits for the answer.
//
// Threads: any thread but the UI thread (the waits would block it). No state.

#include <chrono>
#include <optional>
#include <string>

namespace model_sync_bench {

// The script's value as text (see cef_layer::evaluateScript); none when
// there is no main window yet, the UI thread no longer runs, the script
// threw, or no answer came within `wait` (WebKit drops an evaluation that a
// navigation overtakes).
std::optional<std::string> evaluateInMainPage(const std::string& script,
                                              std::chrono::milliseconds wait);

// Closes every window, as closing them by hand does: the launcher's run ends.
// False when the UI thread no longer runs tasks.
bool closeAllWindows();

}  // namespace model_sync_bench
