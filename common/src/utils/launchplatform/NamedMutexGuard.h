#pragma once
// The single-instance lock of the bootstrap, which the updater also waits
// on. Windows: a named mutex. Linux: flock on "<name>.lock" in the user's
// runtime folder, on a close-on-exec descriptor, so no started program ever
// holds it. One thread uses a guard; the guard owns its handle.

#include <string>

namespace bootstrap {

// The one name both programs use.
inline constexpr const char* kSingleInstanceLockName = "QuellmarLauncher";

class NamedMutexGuard {
public:
    // Tries once to take the lock.
    explicit NamedMutexGuard(std::string name);
    ~NamedMutexGuard();
    NamedMutexGuard(const NamedMutexGuard&) = delete;
    NamedMutexGuard& operator=(const NamedMutexGuard&) = delete;

    // Another process holds the lock exactly when this is false. A lock that
    // cannot be made at all (no runtime folder) counts as owned, as a
    // failed mutex creation does on Windows: the program then runs without
    // the single-instance guarantee rather than not at all.
    bool owned() const { return owned_; }
    // True at once when owned, else one more try.
    bool tryAcquire();
    void release();

private:
    void attempt();

    std::string name_;
    // The mutex handle or the lock file's descriptor, as an integer.
    long long handle_ = -1;
    bool owned_ = false;
};

}  // namespace bootstrap
