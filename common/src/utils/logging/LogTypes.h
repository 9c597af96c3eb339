#pragma once
// Levels and categories of logging statements; plain values, usable from any thread.

namespace logging {

// The level printed in a line; Debug statements are never formatted or written.
enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// The category a statement gives the breadcrumb it leaves for error reports.
enum class LogCategory : int {
    startup = 0,
    shutdown,
    auth,
    messaging,
    game,
    network,
    analytics,
    product,
    skins,
    thread,
    modeldata,
    config,
    xboxlive,
    test,
    update,
    file,
    parsing,
    tarvelundservices,
};

}  // namespace logging
