#pragma once
// A reader/writer lock in which a waiting writer keeps new readers out until it
// has had its turn (glibc's std::shared_mutex lets readers overtake writers
// for ever). Not recursive. Any thread; usable with std::unique_lock and
// std::shared_lock.

#include <condition_variable>
#include <mutex>

class WriterPreferringMutex {
public:
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

    // Writers waiting for their turn right now (diagnostics and tests).
    int waitingWriters();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int readers_ = 0;
    int waitingWriters_ = 0;
    bool writing_ = false;
};
