/*
 * Swaps the program on Windows by moves that return only once written through to the disk. After a
 * successful backup no file stands under the current name until install or restore puts one there.
 */
#include "Patchwell/updater/SwapSteps.h"

#include <windows.h>

#include "common/src/utils/platform/Utf16Text.h"

namespace patchwell {
namespace {

using vantor::filesystem::path;

std::u16string wide(const path& p) {
    return platform::utf8ToUtf16(p.windows_string());
}

// The pointer is valid only while the string lives, so callers keep the converted names in locals.
const wchar_t* text(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

class WindowsSwapSteps final : public SwapSteps {
public:
    bool backup(const path& current, const path& backup) override {
        return move(current, backup, MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING);
    }
    // Only this move may cross volumes, where Windows copies and then deletes the source; the
    // others fail there.
    bool install(const path& newFile, const path& current) override {
        return move(newFile, current,
                    MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING);
    }
    bool restore(const path& backup, const path& current) override {
        return move(backup, current, MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING);
    }
    bool removeBackup(const path& backup) override {
        const std::u16string name = wide(backup);
        return check(DeleteFileW(text(name)) != 0);
    }
    std::uint32_t lastError() const override { return lastError_; }
    void pause() override { Sleep(1000); }

private:
    bool move(const path& from, const path& to, DWORD flags) {
        const std::u16string source = wide(from);
        const std::u16string target = wide(to);
        return check(MoveFileExW(text(source), text(target), flags) != 0);
    }
    // GetLastError is read while the callers' strings are still alive, since freeing them first
    // could change the code.
    bool check(bool done) {
        lastError_ = done ? 0 : GetLastError();
        return done;
    }

    std::uint32_t lastError_ = 0;
};

}  // namespace

std::unique_ptr<SwapSteps> platformSwapSteps(vantor::filesystem::base_filesystem&) {
    return std::make_unique<WindowsSwapSteps>();
}

std::uint32_t currentSystemError() {
    return GetLastError();
}

}  // namespace patchwell
