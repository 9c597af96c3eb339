// Operations every launcher type offers: the shell, the packaged pages, game
// instances, the main window and the model dump.

#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/ModelStateDump.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <json/writer.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace controller {

namespace {

using error_texts::kNotRemovable;
// Bare: the dump lands in the process's current folder.
constexpr const char* kStateDumpFile = "launcher_state.json";

// Only these four failure states let an instance leave the store; in any other state clearInstance
// answers with kNotRemovable and keeps the instance.
bool mayBeRemoved(model::GameInstanceState state) {
    using State = model::GameInstanceState;
    return state == State::LaunchFailed || state == State::Crashed ||
           state == State::InstallFailed || state == State::UpdateFailed;
}

}  // namespace

MethodResult<void> LauncherController::openDirectory(const PathParams& params) {
    if (!SystemUtils::openDirectoryInShell(*filesystem_,
                                           vantor::filesystem::path::from_native(params.path))) {
        return MethodResult<void>::failure(error_texts::kUnableToOpenDirectory);
    }
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::openFile(const PathParams& params) {
    const auto file = vantor::filesystem::path::from_native(params.path);
    const std::string extension = file.extension();
    // The extension is compared exactly, dot included. The check comes before the shell call, so a
    // file with another extension, or none, is never handed to the shell.
    if (extension != ".txt" && extension != ".log") {
        return MethodResult<void>::failure(error_texts::invalidFileExtension(extension));
    }
    if (!SystemUtils::openFileInShell(*filesystem_, file)) {
        return MethodResult<void>::failure(error_texts::kUnableToOpenFile);
    }
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::extractFile(const CopyFileParams& params) {
    // The hook reports failure by returning a text, which becomes the error of the result; an
    // empty optional means success.
    if (std::optional<std::string> error =
            extractFileHook_(params.path, vantor::filesystem::path(params.destination))) {
        return MethodResult<void>::failure(std::move(*error));
    }
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::clearInstance(const NumericIdParams& params) {
    // Held from the lookup to the removal; only a removal marks a change.
    ModelDataStore<model::GameInstances>::Accessor instances;
    // found points into the store's own data, so its state has to be checked before removeById
    // changes the instances; nothing reads it afterwards.
    const model::GameInstance* found = model::game_instances::findById(instances.read(), params.id);
    if (found == nullptr) {
        const std::string error = error_texts::noSuchGameInstance(params.id);
        LOG_BREADCRUMB(Error, game) << error;
        return MethodResult<void>::failure(error);
    }
    if (!mayBeRemoved(found->state)) {
        LOG_BREADCRUMB(Error, game) << kNotRemovable;
        return MethodResult<void>::failure(kNotRemovable);
    }
    model::game_instances::removeById(instances.write(), params.id);
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::showLog(const NumericIdParams& params) {
    // The id goes to the hook as it came, with no lookup in the instances store as clearInstance
    // does.
    showLogHook_(params.id);
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::closeMainWindow() {
    closeMainWindowHook_();
    return MethodResult<void>::success();
}

// Renders the whole model as text first and opens the file after that. A failed open or write is
// logged and reported as an event, while the caller gets success either way.
MethodResult<void> LauncherController::dumpState() {
    std::ostringstream text;
    Json::StyledStreamWriter("  ").write(text, collectModelState());
    // A named string, because str() returns a temporary and the pointer from data() has to stay
    // valid until write_file returns.
    const std::string styled = text.str();
    const vantor::filesystem::path file(kStateDumpFile);
    std::error_code ec;
    auto handle = filesystem_->open_file(file, "w", ec);
    if (handle) {
        filesystem_->write_file(handle, styled.data(), styled.size(), ec);
        // Closing gets its own error code, so its outcome can't replace a write error in ec, which
        // the check below reads.
        std::error_code ignored;
        filesystem_->close_file(handle, ignored);
    }
    if (ec) {
        LOG_BREADCRUMB(Error, file) << "Couldn't dump state to " << file << ": " << ec.message();
        REPORT_EVENT(Error) << "Failed to save model state to file";
    } else {
        LOG_DEBUG(modeldata) << "Dumped state to " << file;
    }
    return MethodResult<void>::success();
}

}  // namespace controller
