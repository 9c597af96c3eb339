// The product instance's launch of the game and the game's exit.

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/tables/ErrorCodes.h"
#include "launcher/core/controller/ProductInstance.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/game/process/Process.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller::tarvelund_quellmar {

using model::GameInstanceState;
using model::LaunchError;
using model::LaunchErrors;
using vantor::filesystem::path;

namespace {

// Cuts the game's output into lines; a line that the last chunk left open is
// logged when the output ends.
class OutputLines {
public:
    explicit OutputLines(std::string productId) : productId_(std::move(productId)) {}
    // Runs when the last shared owner lets go; launch() and the output callback each hold the
    // object.
    ~OutputLines() {
        if (!pending_.empty()) {
            log(pending_);
        }
    }

    // After "ab\r\ncd" the line "ab" is logged and "cd" waits; a following "ef\n" then logs
    // "cdef". A "\r\n" split between two chunks is handled too, since the "\r" waits in pending_.
    void add(const std::string& chunk) {
        pending_ += chunk;
        std::size_t start = 0;
        for (std::size_t end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n', start)) {
            std::size_t length = end - start;
            // For an empty line, end equals start, and the character before it belongs to the
            // previous line or does not exist. The length test keeps it from being read.
            if (length > 0 && pending_[end - 1] == '\r') {
                --length;
            }
            log(pending_.substr(start, length));
            start = end + 1;
        }
        // Without a line end in the text, start is still 0 and everything stays for the next
        // chunk.
        pending_.erase(0, start);
    }

private:
    void log(const std::string& line) const {
        // Info, not debug: this build writes no debug lines, and the game's
        // output is what tells a crash apart afterwards.
        LOG_INFO(product) << "[" << productId_ << "]: " << line;
    }

    std::string productId_;
    std::string pending_;
};

}  // namespace

// No value means that the game was started; otherwise the result is an error code's text. Each
// failure is also reported through the game instances and the log before it is returned.
std::optional<std::string> ProductInstance::launch() {
    if (!isInstalled()) {
        // The instance entry is added only further down, so this failure reaches the model only if
        // an earlier operation left an entry. The log and the event get it in either case.
        reportOperationFailure(GameInstanceState::LaunchFailed,
                               LaunchError(LaunchErrors::GAME_MISSING));
        return std::string(error_codes::NO_SUCH_APPLICATION);
    }
    const path executable = executablePath();
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        // reportFailure() writes only to an entry it finds, so the entry has to exist before the
        // failures below.
        model::game_instances::addProductInstance(instances.write(), mProductId);
    }
    bool running = false;
    {
        // The lock may be dropped between this check and filling the slot: launches run on the
        // worker only, and the exit callback can empty the slot but not fill it.
        std::lock_guard<std::mutex> guard(mProcessLock);
        running = mProcess != nullptr;
    }
    if (running) {
        reportFailure("Failed to launch already running product", GameInstanceState::LaunchFailed,
                      LaunchError(LaunchErrors::CANT_RUN_PROGRAM));
        return std::string(error_codes::UNABLE_TO_START_APPLICATION);
    }
    std::shared_ptr<Process> process =
        Process::create(*mFilesystem, executable.parent_path(), executable, {});
    {
        // The slot is filled before the start, so that the exit callback finds this process there
        // to move on.
        std::lock_guard<std::mutex> guard(mProcessLock);
        mProcess = process;
    }
    std::string error;
    // Shared, because the output callback goes on using it after launch() has returned.
    auto lines = std::make_shared<OutputLines>(mProductId);
    // The pipe has to exist before start(), as a process receives its output handle when it is
    // created. Failing here costs only the output log; the game is started anyway.
    if (!process->createStdoutPipe(error,
                                   [lines](const std::string& chunk) { lines->add(chunk); })) {
        LOG_WARNING(product) << error;
    }
    LOG_INFO(product) << "Starting application '" << mProductId << "'";
    if (!process->start(error)) {
        LaunchError failure(LaunchErrors::CANT_RUN_PROGRAM);
        failure.addDetails(error).setFile(executable, *mFilesystem);
        {
            // A process that never ran must not block every later launch.
            std::lock_guard<std::mutex> guard(mProcessLock);
            if (mProcess == process) {
                mProcess.reset();
            }
        }
        reportFailure("Failed to launch already running product", GameInstanceState::LaunchFailed,
                      failure);
        return std::string(error_codes::UNABLE_TO_START_APPLICATION);
    }
    // Weak: the process lives in this instance, which must not keep itself alive.
    std::weak_ptr<ProductInstance> weak = weak_from_this();
    if (!process->setCloseCallback(
            [weak](std::uint32_t exitCode) {
                // An exit after the instance is gone is dropped. Otherwise self keeps the instance
                // alive until onProcessExit() returns.
                if (std::shared_ptr<ProductInstance> self = weak.lock()) {
                    // The cast makes high exit codes negative: 0xC0000005 is logged as
                    // -1073741819. Zero stays zero, which is what the crash test relies on.
                    self->onProcessExit(static_cast<std::int32_t>(exitCode));
                }
            },
            error)) {
        LOG_WARNING(product) << error;
    }
    return std::nullopt;
}

void ProductInstance::onProcessExit(std::int32_t exitCode) {
    std::shared_ptr<Process> released;
    {
        std::lock_guard<std::mutex> guard(mProcessLock);
        // This runs in a callback of the process that just ended, so that process is parked rather
        // than destroyed. When A exits, A is parked; when B exits later, A moves to released and B
        // is parked. The move also empties mProcess, which allows the next launch.
        released = std::move(mExitedProcess);
        mExitedProcess = std::move(mProcess);
    }
    if (exitCode != 0) {
        {
            // A crash keeps the entry, marked as Crashed, while a normal exit removes it. The
            // accessor is closed before the logging below.
            ModelDataStore<model::GameInstances>::Accessor instances;
            model::game_instances::setStateByProductId(instances.write(), mProductId,
                                                       GameInstanceState::Crashed);
        }
        LOG_BREADCRUMB(Error, product) << "Product application '" << mProductId
                                       << "' crashed with exit code '" << exitCode << "'";
        REPORT_EVENT(Error) << "Product application crash!";
    } else {
        LOG_INFO(product) << "Product application '" << mProductId << "' exited successfully";
        ModelDataStore<model::GameInstances>::Accessor instances;
        model::game_instances::removeByProductId(instances.write(), mProductId);
    }
    // The process that ended before this one is released here, on the exit
    // thread of the one that just ended, outside the slot lock.
    released.reset();
}

// Without an entry for the product the model stays as it is, and only the log and the event carry
// the failure. Errors are appended, so earlier ones remain in the entry.
void ProductInstance::reportFailure(const std::string& message, GameInstanceState state,
                                    const LaunchError& error) {
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        if (model::GameInstance* instance =
                model::game_instances::findByProductId(instances.write(), mProductId)) {
            instance->errors.push_back(error);
            instance->state = state;
        }
    }
    LOG_BREADCRUMB(Error, product) << error.toString();
    LOG_BREADCRUMB(Error, product) << "Product id " << mProductId;
    REPORT_EVENT(Error) << message;
}

// The event's text is fixed; the actual cause travels in the error, to the entry and the log.
void ProductInstance::reportOperationFailure(GameInstanceState state, const LaunchError& error) {
    reportFailure("Failed product management operation", state, error);
}

}  // namespace controller::tarvelund_quellmar
