/*
 * Swaps the program on Linux through the given filesystem. Operations write into one shared ec_,
 * and check turns the outcome into the code lastError returns, so a step must pass through check
 * before another operation overwrites ec_. The old program keeps its name until install renames
 * over it.
 */
#include "Patchwell/updater/SwapSteps.h"

#include "common/src/utils/filesystem/atomic_file.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace patchwell {
namespace {

using vantor::filesystem::path;

class PosixSwapSteps final : public SwapSteps {
public:
    explicit PosixSwapSteps(vantor::filesystem::base_filesystem& fs) : fs_(fs) {}

    bool backup(const path& current, const path& backup) override {
        // A copy, not a move: the old program stays where it is until the new
        // one replaces it.
        return check(fs_.copy_file(current, backup, true, ec_) && keepExecutable(backup));
    }

    bool install(const path& newFile, const path& current) override {
        if (fs_.rename(newFile, current, ec_)) {
            return check(true);
        }
        // Only a rename across file systems leads to the copy; another error, such as a missing
        // permission, is reported at once and left to the caller's retries.
        if (ec_ != std::errc::cross_device_link) {
            return check(false);
        }
        // On another file system: a complete, flushed copy beside the target,
        // renamed over it. Its temporary name must differ from "<name>.tmp",
        // which is the downloaded program itself.
        const bool copied = copyInPlace(newFile, current) && fs_.remove_file(newFile, ec_);
        return check(copied);
    }

    bool restore(const path& backup, const path& current) override {
        return check(fs_.rename(backup, current, ec_));
    }

    bool removeBackup(const path& backup) override { return check(fs_.remove_file(backup, ec_)); }

    std::uint32_t lastError() const override { return lastError_; }

    void pause() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }

private:
    bool keepExecutable(const path& file) { return fs_.set_executable(file, true, ec_); }

    bool copyInPlace(const path& from, const path& to) {
        vantor::filesystem::file_handle source = fs_.open_file(from, "rb", ec_);
        if (source == nullptr) {
            return false;
        }
        vantor::filesystem::atomic_file target(fs_, to, {.temporary_suffix = ".installing"});
        bool good = target.open(ec_);
        std::string buffer;
        while (good && fs_.read_file(source, buffer, 64 * 1024, ec_) && !buffer.empty()) {
            good = target.write(buffer.data(), buffer.size(), ec_);
        }
        // The loop ends alike at the end of the file and on a read error; ec_ tells them apart, so
        // a partly read file is not committed.
        good = good && !ec_;
        std::error_code ignored;
        fs_.close_file(source, ignored);
        // The executable flag is set before the commit, so the target's name does not refer to a
        // program that cannot start. The source was closed with its own error code, which keeps
        // ec_ for check.
        if (!good || !fs_.set_executable(target.temporary(), true, ec_) || !target.commit(ec_)) {
            target.discard();
            return false;
        }
        return true;
    }

    bool check(bool done) {
        lastError_ = done ? 0 : static_cast<std::uint32_t>(ec_.value());
        return done;
    }

    vantor::filesystem::base_filesystem& fs_;
    std::error_code ec_;
    std::uint32_t lastError_ = 0;
};

}  // namespace

// The steps keep a reference to fs, which must outlive them.
std::unique_ptr<SwapSteps> platformSwapSteps(vantor::filesystem::base_filesystem& fs) {
    return std::make_unique<PosixSwapSteps>(fs);
}

std::uint32_t currentSystemError() {
    return static_cast<std::uint32_t>(errno);
}

}  // namespace patchwell
