#pragma once
// The request handler of one game-file transfer: appends the body to the part
// file (continuing an earlier part when the server honours the range), keeps a
// running SHA-1 of the whole file, and when the transfer ends checks the digest
// and renames the part into place. A wrong digest removes the part and runs the
// request again from the first byte, once.
//
// Threads: every callback runs on the net queue's worker; the outcome's
// future is waited on by the launch. Owned by its request.

#include "common/src/net/NetHandler.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/game/launch/Downloadable.h"
#include "launcher/core/game/launch/LaunchLogSink.h"
#include "launcher/core/model/LaunchError.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace tarvelund_java {

class ArtifactDownloadHandler : public virtual vantor::net::NetHandler {
public:
    using Outcome = std::optional<model::LaunchError>;

    ArtifactDownloadHandler(vantor::filesystem::base_filesystem& filesystem, LaunchLogSink sink,
                            std::string name, vantor::filesystem::path path,
                            vantor::filesystem::path partPath, std::optional<std::string> sha1,
                            LocalSize localSize);
    ~ArtifactDownloadHandler() override;

    // Taken once.
    std::future<Outcome> getFuture() { return promise_.get_future(); }

    FinishAction finished(vantor::net::NetRequest& request) override;
    int write(vantor::net::NetRequest& request, const char* data, std::size_t count) override;

private:
    bool openPart(bool append, std::uint64_t resumeOffset);
    void closePart();
    void startOver(vantor::net::NetRequest& request);
    FinishAction finishSucceeded(vantor::net::NetRequest& request);
    FinishAction complete(vantor::net::NetRequest& request, Outcome outcome);
    model::LaunchError fileError(model::LaunchErrors kind, const std::error_code& code);

    Outcome error_;
    std::promise<Outcome> promise_;
    LaunchLogSink sink_;
    vantor::filesystem::file_handle file_ = nullptr;
    std::string name_;
    vantor::filesystem::base_filesystem* filesystem_;
    vantor::filesystem::path path_;
    vantor::filesystem::path partPath_;
    std::optional<std::string> sha1_;
    LocalSize localSize_;
    std::unique_ptr<vashel::Sha1> hasher_;
    // Bytes of the part file: the continued part and what this attempt wrote.
    std::uint64_t bytesOnDisk_ = 0;
    // The answer is an error page: its body never reaches the part file.
    bool discarding_ = false;
    int hashRepeats_ = 0;
    int restarts_ = 0;
};

}  // namespace tarvelund_java
