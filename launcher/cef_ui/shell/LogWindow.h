#pragma once
// A log window's feed: every batch of its game instance's log goes to the
// window's page as one "game_instance_log" message, under the listener id
// the page registered with, each entry as six texts (time in milliseconds,
// source, level, thread, message, logger).
//
// Threads: made on the UI thread when the page registers; consume runs on
// the game's log delivery thread with the game callbacks' lock held, and
// touches only its own members and the batch. Shared by the window manager
// and the game controller.

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/core/game/launch/LogConsumer.h"

namespace client {

class LogWindow final : public LogConsumer {
public:
    LogWindow(CefRefPtr<CefBrowser> browser, int listenerId);

    // Sends the batch and empties it; without a browser the batch stays.
    void consume(LogEntryList& entries) override;

private:
    CefRefPtr<CefBrowser> browser_;
    int listenerId_;
};

}  // namespace client
