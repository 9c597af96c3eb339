/*
 * Streams a download into a part file and moves it to its final path once it is complete. write()
 * takes the body block by block and opens the part at the first block, when the answer's status
 * shows whether to append or start anew; finished() then either has the request run again or
 * settles the outcome through complete(). An error met in write() is kept in error_ until
 * finished() reports it. The running hash, the byte count and the part file have to describe the
 * same bytes, so startOver() resets them together.
 */
#include "launcher/core/game/launch/ArtifactDownloadHandler.h"

#include "common/src/utils/logging/Log.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;
using model::LaunchError;
using model::LaunchErrors;
using vantor::net::NetHandler;
using vantor::net::NetRequest;

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;
// How often a request whose file fails its digest check runs again.
constexpr int kHashRepeats = 1;
// How often a transfer starts over when the server would not continue a part.
constexpr int kRestarts = 1;
constexpr std::int32_t kPartialContent = 206;
constexpr std::int32_t kRangeNotSatisfiable = 416;

}  // namespace

ArtifactDownloadHandler::ArtifactDownloadHandler(fs::base_filesystem& filesystem,
                                                 LaunchLogSink sink, std::string name,
                                                 fs::path path, fs::path partPath,
                                                 std::optional<std::string> sha1,
                                                 LocalSize localSize)
    : sink_(std::move(sink)),
      name_(std::move(name)),
      filesystem_(&filesystem),
      path_(std::move(path)),
      partPath_(std::move(partPath)),
      sha1_(std::move(sha1)),
      localSize_(std::move(localSize)),
      hasher_(std::make_unique<vashel::Sha1>()) {}

// Closes a part left open by a transfer that never finished. If complete() has not settled the
// promise by then, the waiting future gets a broken_promise exception.
ArtifactDownloadHandler::~ArtifactDownloadHandler() {
    closePart();
}

LaunchError ArtifactDownloadHandler::fileError(LaunchErrors kind, const std::error_code& code) {
    LaunchError error(kind);
    error.setFile(path_, *filesystem_);
    if (code) {
        error.addDetails(code);
    }
    return error;
}

// Makes file_ ready for writing, or stores the cause in error_ and returns false. With append, the
// hasher has to be fresh on entry, because the part's earlier bytes must be the first ones it
// sees.
bool ArtifactDownloadHandler::openPart(bool append, std::uint64_t resumeOffset) {
    std::error_code ec;
    bytesOnDisk_ = 0;
    if (append && sha1_) {
        // The digest covers the whole file, so the part written earlier is fed first.
        fs::file_handle existing = filesystem_->open_file(partPath_, "rb", ec);
        if (!existing) {
            error_ = fileError(LaunchErrors::CANT_ACCESS_FILE, ec);
            return false;
        }
        std::string block;
        bool readAll = false;
        // An empty block marks the end of the file. A failed read leaves the loop with readAll
        // still false, so a partly hashed file is not taken for a whole one.
        while (filesystem_->read_file(existing, block, kReadBlockBytes, ec)) {
            if (block.empty()) {
                readAll = true;
                break;
            }
            hasher_->update(block);
        }
        // Closing gets its own error code so that the read's error in ec survives for the report
        // below.
        std::error_code closeError;
        filesystem_->close_file(existing, closeError);
        if (!readAll) {
            error_ = fileError(LaunchErrors::CANT_ACCESS_FILE, ec);
            return false;
        }
    }
    if (!filesystem_->create_directories(partPath_.parent_path(), ec)) {
        error_ = fileError(LaunchErrors::CANT_CREATE_DIRECTORY, ec);
        return false;
    }
    // "ab" keeps the earlier bytes and writes after them; "wb" empties a part that cannot be
    // continued.
    file_ = filesystem_->open_file(partPath_, append ? "ab" : "wb", ec);
    if (!file_) {
        LaunchError error(LaunchErrors::FAILED_TO_START_DOWNLOAD);
        error.addDetails(ec).addDetails("Couldn't open file for download");
        error_ = error;
        return false;
    }
    bytesOnDisk_ = append ? resumeOffset : 0;
    localSize_.set(bytesOnDisk_);
    return true;
}

// A close error is dropped here because the callers are giving up the attempt; finishSucceeded()
// closes the file itself, where a failure counts.
void ArtifactDownloadHandler::closePart() {
    if (file_) {
        std::error_code ignored;
        filesystem_->close_file(file_, ignored);
    }
}

// Returns 0 when the block was written or deliberately dropped, and 1 after storing the cause in
// error_.
int ArtifactDownloadHandler::write(NetRequest& request, const char* data, std::size_t count) {
    if (discarding_) {
        return 0;
    }
    if (!file_) {
        const std::int32_t status = request.result.answerStatus;
        if (status >= 400) {
            // An error page is not part of the file; the transfer fails on its status.
            discarding_ = true;
            return 0;
        }
        const bool resuming = request.resumeFrom > 0;
        // Only a 206 answer continues the part. With resumeFrom at 1000, a 206 appends and counts
        // from 1000, while a 200 truncates the part and counts from 0, since its body starts at
        // the first byte.
        const bool append = resuming && status == kPartialContent;
        if (resuming && !append) {
            sinkLine(sink_, LogEntry::Level::Info,
                     "Server sent all of " + request.url + ", downloading it from the start");
        }
        if (!openPart(append, static_cast<std::uint64_t>(request.resumeFrom))) {
            return 1;
        }
    }
    // Hashed in arrival order along with the write, so the finished file need not be read again
    // for its digest.
    if (sha1_) {
        hasher_->update(std::string_view(data, count));
    }
    std::error_code ec;
    if (count > 0 && !filesystem_->write_file(file_, data, count, ec)) {
        LaunchError error(LaunchErrors::FAILED_TO_DOWNLOAD);
        error.addDetails(ec).addDetails("Couldn't write to file");
        error_ = error;
        return 1;
    }
    bytesOnDisk_ += count;
    localSize_.set(bytesOnDisk_);
    return 0;
}

// Brings the handler back to its initial state for a transfer from byte 0. The restarts_ and
// hashRepeats_ counters are left alone, since clearing them would let a failing download repeat
// without end.
void ArtifactDownloadHandler::startOver(NetRequest& request) {
    closePart();
    std::error_code ignored;
    filesystem_->remove(partPath_, ignored);
    localSize_.reset();
    request.resumeFrom = 0;
    hasher_ = std::make_unique<vashel::Sha1>();
    bytesOnDisk_ = 0;
    // The body of a 416 answer may have set this; left set, it would make write() drop the fresh
    // transfer's body too.
    discarding_ = false;
    error_.reset();
}

NetHandler::FinishAction ArtifactDownloadHandler::finished(NetRequest& request) {
    if (request.result.state != NetRequest::State::Succeeded) {
        // The part is closed but not removed, so the bytes received so far stay on disk unless
        // startOver() is called below.
        closePart();
        const std::int32_t status = request.result.answerStatus;
        // A server that will not continue the part (it answered the whole file,
        // or found the range past its end) gets one fresh transfer instead.
        if (request.resumeFrom > 0 && !error_ && restarts_ < kRestarts &&
            (status == 200 || status == kRangeNotSatisfiable)) {
            ++restarts_;
            sinkLine(sink_, LogEntry::Level::Info,
                     "Couldn't continue " + request.url + ", downloading it from the start");
            startOver(request);
            return FinishAction::Retry;
        }
        // The handler's own error goes first, as it names the cause more closely than the
        // request's general failure.
        if (error_) {
            return complete(request, error_);
        }
        LaunchError failed(LaunchErrors::FAILED_TO_DOWNLOAD);
        if (!request.result.errorText.empty()) {
            failed.addDetails(request.result.errorText);
        } else if (status >= 400) {
            failed.addDetails("HTTP status " + std::to_string(status));
        }
        return complete(request, failed);
    }
    return finishSucceeded(request);
}

NetHandler::FinishAction ArtifactDownloadHandler::finishSucceeded(NetRequest& request) {
    if (!file_) {
        // No body: an empty file, or a part that already held every byte.
        if (!openPart(request.resumeFrom > 0, static_cast<std::uint64_t>(request.resumeFrom))) {
            return complete(request, error_);
        }
    }
    std::error_code ec;
    // The rename below puts the part's bytes on disk before the name moves.
    if (!filesystem_->close_file(file_, ec)) {
        LaunchError error(LaunchErrors::FAILED_TO_DOWNLOAD);
        error.addDetails("Closing file after download failed.").addDetails(ec);
        return complete(request, error);
    }
    if (sha1_) {
        const std::string digest = hasher_->hexDigest();
        hasher_ = std::make_unique<vashel::Sha1>();
        if (digest != *sha1_) {
            std::error_code ignored;
            filesystem_->remove(partPath_, ignored);
            localSize_.reset();
            request.resumeFrom = 0;
            sinkLine(sink_, LogEntry::Level::Error,
                     "Download from " + request.url + " had invalid checksum! Expected: " + *sha1_ +
                         " got: " + digest);
            // complete() decides whether this mismatch leads to another attempt or becomes the
            // final outcome.
            return complete(request, LaunchError(LaunchErrors::DOWNLOAD_HASH_MISMATCH));
        }
        sinkLine(sink_, LogEntry::Level::Debug,
                 "Download from " + request.url + " passed checksum check.");
    } else {
        sinkLine(sink_, LogEntry::Level::Warn,
                 "Download from " + request.url +
                     " has no checksum to check it against: the file is not verified");
    }
    // Comes after the digest check, so a file with a wrong digest is never moved to path_.
    if (!filesystem_->rename(partPath_, path_, ec)) {
        LaunchError error(LaunchErrors::FAILED_TO_MOVE_DOWNLOAD);
        error.addDetails(ec).addDetails("Couldn't move the download into place");
        return complete(request, error);
    }
    return complete(request, std::nullopt);
}

// The single place that settles the promise, which may be set only once; a second set_value would
// throw. The retry branch therefore returns before touching it. The first mismatch finds
// hashRepeats_ at 0, raises it to 1 and retries; the second finds 1, which is not below
// kHashRepeats, and fails.
NetHandler::FinishAction ArtifactDownloadHandler::complete(NetRequest& request, Outcome outcome) {
    if (outcome && outcome->error == LaunchErrors::DOWNLOAD_HASH_MISMATCH &&
        hashRepeats_ < kHashRepeats) {
        ++hashRepeats_;
        startOver(request);
        return FinishAction::Retry;
    }
    if (outcome) {
        // Adds the address, target path and name here, so the callers only supply the kind of
        // error and its details.
        outcome->setUrl(request.url).setFile(path_, *filesystem_).setName(name_);
        LOG_WARNING(game) << "Couldn't download " << path_ << ": " << outcome->toString();
        sinkLine(sink_, LogEntry::Level::Error,
                 "Unable to download " + request.url + " to " + path_.nativeString());
        promise_.set_value(outcome);
        return FinishAction::Fail;
    }
    sinkLine(sink_, LogEntry::Level::Info,
             "Downloaded " + request.url + " to " + path_.nativeString());
    promise_.set_value(std::nullopt);
    return FinishAction::Finalize;
}

}  // namespace tarvelund_java
