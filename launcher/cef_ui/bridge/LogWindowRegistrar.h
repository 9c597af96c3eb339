#pragma once
// Where the product sends a page's log-listener registration: to the main
// context's window manager, which feeds a log window's page its game's log.
// The registrar runs on the UI thread; without a main context (shut down) a
// registration goes nowhere.

#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"

namespace bridge {

BrowserMessageHandler::LogListenerRegistrar logWindowRegistrar();

}  // namespace bridge
