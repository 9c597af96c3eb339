#pragma once
// Takes the entries of a game instance's log as they arrive; the instance's log
// window is one.
//
// Threads: called on the running game's flush thread or on its exit thread,
// always with the game callbacks' lock held, so it must not call back into the
// callbacks. The callbacks share the consumer with whoever attached it.

#include <deque>

#include "launcher/core/game/launch/LogEntry.h"

// Oldest first.
using LogEntryList = std::deque<LogEntry>;

class LogConsumer {
public:
    virtual ~LogConsumer() = default;

    // Takes out of the list the entries it delivers; whatever it leaves stays
    // pending and is offered again at the next flush.
    virtual void consume(LogEntryList& entries) = 0;
};
