#pragma once
// The file operations of the updater's swap, one attempt each. Windows moves
// the old executable aside (MoveFileExW) and the new one in; Linux keeps the
// old one in place until the new one replaces it in one rename, so that at
// every moment a complete bootstrap is there: the backup is a durable copy,
// the install a rename (or, across file systems, a copy beside the target
// renamed over it), and the folder is flushed after each change. One thread.

#include <cstdint>
#include <memory>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"

namespace patchwell {

class SwapSteps {
public:
    virtual ~SwapSteps() = default;
    // Each returns true on success; lastError() is then the failure's code.
    virtual bool backup(const vantor::filesystem::path& current,
                        const vantor::filesystem::path& backup) = 0;
    virtual bool install(const vantor::filesystem::path& newFile,
                         const vantor::filesystem::path& current) = 0;
    virtual bool restore(const vantor::filesystem::path& backup,
                         const vantor::filesystem::path& current) = 0;
    virtual bool removeBackup(const vantor::filesystem::path& backup) = 0;
    // The system's code of the last failed attempt (errno, GetLastError).
    virtual std::uint32_t lastError() const = 0;
    // Between attempts.
    virtual void pause() = 0;
};

// The platform's steps on the filesystem; pauses one second.
std::unique_ptr<SwapSteps> platformSwapSteps(vantor::filesystem::base_filesystem& fs);

// The code the system reports right now (errno, GetLastError), as a
// simulated failure stores it.
std::uint32_t currentSystemError();

}  // namespace patchwell
