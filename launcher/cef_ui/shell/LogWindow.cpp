/*
 * Packs a batch of game log entries into one process message for the log window's page. consume
 * writes the listener id first and then one nested list per entry, in batch order.
 */
#include "launcher/cef_ui/shell/LogWindow.h"

#include <chrono>
#include <string>

#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"

namespace client {

namespace {

// An entry as the log page reads it.
CefListValue logEntryTexts(const LogEntry& entry) {
    // Sent as text because a present-day count, such as 1700000000000, does not fit a 32-bit
    // integer.
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp.time_since_epoch());
    CefListValue texts;
    texts.SetString(0, std::to_string(milliseconds.count()));
    texts.SetString(1, sourceName(entry.source));
    texts.SetString(2, utils::toLower(levelName(entry.level)));
    texts.SetString(3, entry.thread);
    texts.SetString(4, entry.message);
    texts.SetString(5, entry.logger);
    return texts;
}

}  // namespace

LogWindow::LogWindow(CefRefPtr<CefBrowser> browser, int listenerId)
    : browser_(std::move(browser)), listenerId_(listenerId) {}

void LogWindow::consume(LogEntryList& entries) {
    if (!browser_ || entries.empty()) {
        return;
    }
    auto message = CefProcessMessage::Create(bridge::kGameInstanceLog);
    auto arguments = message->GetArgumentList();
    arguments->SetInt(0, listenerId_);
    for (const LogEntry& entry : entries) {
        // The current size is the next free index: the id holds 0, so the first entry lands at 1.
        arguments->SetList(arguments->GetSize(), logEntryTexts(entry));
    }
    browser_->SendProcessMessage(PID_RENDERER, message);
    // Emptied only after the message has been handed over.
    entries.clear();
}

}  // namespace client
