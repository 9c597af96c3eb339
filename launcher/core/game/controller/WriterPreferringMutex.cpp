/*
 * Two counters and a flag, guarded by a plain mutex, hold the lock's state; blocked readers and
 * writers sleep on one condition variable.
 */
#include "launcher/core/game/controller/WriterPreferringMutex.h"

void WriterPreferringMutex::lock() {
    std::unique_lock guard(mutex_);
    // Counted before the wait, so lock_shared() turns new readers away while this writer waits for
    // the present ones to leave.
    ++waitingWriters_;
    changed_.wait(guard, [this] { return !writing_ && readers_ == 0; });
    --waitingWriters_;
    writing_ = true;
}

void WriterPreferringMutex::unlock() {
    {
        std::lock_guard guard(mutex_);
        writing_ = false;
    }
    changed_.notify_all();
}

void WriterPreferringMutex::lock_shared() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return !writing_ && waitingWriters_ == 0; });
    ++readers_;
}

void WriterPreferringMutex::unlock_shared() {
    bool last = false;
    {
        std::lock_guard guard(mutex_);
        last = --readers_ == 0;
    }
    // Readers never wait for other readers, so only the count reaching zero can let someone in.
    if (last) {
        changed_.notify_all();
    }
}

int WriterPreferringMutex::waitingWriters() {
    std::lock_guard guard(mutex_);
    return waitingWriters_;
}
