/*
 * Claims a name for one running instance through a Windows mutex. The existence of the name
 * decides, not ownership of the mutex, since no code here waits on it.
 */
#include "common/src/utils/launchplatform/NamedMutexGuard.h"

#include <windows.h>

#include <cstdint>

namespace bootstrap {

NamedMutexGuard::NamedMutexGuard(std::string name) : name_(std::move(name)) {
    attempt();
}

NamedMutexGuard::~NamedMutexGuard() {
    release();
}

void NamedMutexGuard::attempt() {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name_.c_str());
    // CreateMutexA also gives a handle when the name already exists, so only GetLastError, read
    // before any other call, tells the two cases apart.
    if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Keeping this extra handle would keep the name alive after its holder ends, and a later
        // tryAcquire could not succeed.
        CloseHandle(mutex);
        owned_ = false;
        return;
    }
    handle_ = mutex == nullptr ? -1 : static_cast<long long>(reinterpret_cast<intptr_t>(mutex));
    owned_ = true;
}

bool NamedMutexGuard::tryAcquire() {
    if (!owned_) {
        attempt();
    }
    return owned_;
}

void NamedMutexGuard::release() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
        handle_ = -1;
    }
    owned_ = false;
}

}  // namespace bootstrap
