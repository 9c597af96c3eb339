/*
 * Brings one staging file to its planned size and digest, using as much of an earlier part as it
 * can. start() measures and hashes what is on disk, then either ends at once or queues a request
 * with the job as its handler; from there write() appends and hashes, progress() counts, and
 * finished() closes the file and decides between success, failure and one retry. hasher_,
 * baseBytes_ and file_ have no lock: they pass from the start task to the net worker when the
 * request is queued. isFinished() has to be polled, since it alone collects the start task and any
 * error it returned.
 */
#include "launcher/core/product/DownloadJob.h"

#include <chrono>

#include "common/src/utils/logging/Log.h"

namespace product {

using model::LaunchError;
using model::LaunchErrors;
using vantor::net::NetRequest;

namespace {

constexpr std::size_t kHashChunkSize = 65536;

// What the staged bytes must hash to: the fetched data's own digest unless
// the download is the raw file.
std::string expectedDigest(const PlannedDownload& download) {
    return download.kind == vashel::DownloadKind::Raw ? download.sha1 : download.downloadSha1;
}

}  // namespace

std::shared_ptr<DownloadJob> DownloadJob::create(PlannedDownload download,
                                                 vantor::filesystem::base_filesystem& filesystem,
                                                 std::weak_ptr<vantor::net::NetQueue> queue,
                                                 std::shared_ptr<std::condition_variable> wakeup) {
    // The constructor is private, so make_shared cannot be used, and run() is called only once a
    // shared pointer owns the job, because shared_from_this() would throw inside the constructor.
    std::shared_ptr<DownloadJob> job(
        new DownloadJob(std::move(download), filesystem, std::move(wakeup)));
    job->run(std::move(queue));
    return job;
}

DownloadJob::DownloadJob(PlannedDownload download, vantor::filesystem::base_filesystem& filesystem,
                         std::shared_ptr<std::condition_variable> wakeup)
    : download_(std::move(download)),
      filesystem_(filesystem),
      wakeup_(std::move(wakeup)),
      expectedSha1_(expectedDigest(download_)),
      hasher_(std::make_unique<vashel::Sha1>()) {}

DownloadJob::~DownloadJob() {
    std::error_code ec;
    closeFile(ec);
}

void DownloadJob::run(std::weak_ptr<vantor::net::NetQueue> queue) {
    std::shared_ptr<DownloadJob> self = shared_from_this();
    // The future is kept in the job because dropping one from std::async blocks until its task
    // ends.
    startTask_ = std::async(std::launch::async,
                            [self, queue = std::move(queue)] { return self->start(queue); });
}

bool DownloadJob::isFinished() {
    // The start task holds the job; the job is finished only once that task
    // is collected, so no finished job keeps itself alive. Once the job is
    // marked finished, the task has nothing left to do but return.
    if (startTask_.valid() &&
        (finished_ || startTask_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        // An empty result does not mean the download is done: start() also returns nothing once
        // the request is queued, and finished_ is then set by the handler. An error returned by
        // start() reaches error_ only here.
        std::optional<LaunchError> result = startTask_.get();
        if (result) {
            std::lock_guard<std::mutex> guard(lock_);
            if (!error_) {
                error_ = std::move(result);
            }
            finished_ = true;
        }
    }
    return finished_.load() && !startTask_.valid();
}

std::optional<LaunchError> DownloadJob::error() const {
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

void DownloadJob::cancel() {
    std::lock_guard<std::mutex> guard(requestLock_);
    cancelled_ = true;
    if (std::shared_ptr<NetRequest> request = request_.lock()) {
        request->abort = 1;
    }
}

LaunchError DownloadJob::fileError(LaunchErrors kind, const std::error_code& ec) const {
    LaunchError error(kind);
    error.setFile(download_.stagingPath, filesystem_).addDetails(ec.message());
    return error;
}

std::optional<LaunchError> DownloadJob::prepareFile(bool truncate) {
    std::error_code ec;
    const vantor::filesystem::path folder = download_.stagingPath.parent_path();
    if (!filesystem_.create_directories(folder, ec)) {
        LaunchError error(LaunchErrors::CANT_CREATE_DIRECTORY);
        error.setFile(folder, filesystem_).addDetails(ec.message());
        return error;
    }
    // An absent file is treated like a truncation: an empty file is created, and the counters and
    // the hasher start from zero together, since they describe the same bytes.
    if (truncate || !filesystem_.exists(download_.stagingPath, ec)) {
        currentBytes_ = 0;
        baseBytes_ = 0;
        hasher_ = std::make_unique<vashel::Sha1>();
        vantor::filesystem::file_handle created =
            filesystem_.open_file(download_.stagingPath, "wb", ec);
        if (!created) {
            return fileError(LaunchErrors::CANT_WRITE_FILE, ec);
        }
        std::error_code ignored;
        filesystem_.close_file(created, ignored);
        return std::nullopt;
    }
    const std::uint64_t size = filesystem_.file_size(download_.stagingPath, ec);
    if (ec) {
        return fileError(LaunchErrors::CANT_ACCESS_FILE, ec);
    }
    baseBytes_ = static_cast<std::int64_t>(size);
    currentBytes_ = baseBytes_;
    hasher_ = std::make_unique<vashel::Sha1>();
    if (!expectedSha1_.empty()) {
        // The digest at the end must cover the bytes already on disk.
        vantor::filesystem::file_handle existing =
            filesystem_.open_file(download_.stagingPath, "rb", ec);
        if (!existing) {
            return fileError(LaunchErrors::CANT_ACCESS_FILE, ec);
        }
        std::string chunk;
        // A failed read and the end of the file both leave this loop; ec tells them apart below,
        // which is why the close reports into a variable of its own.
        while (filesystem_.read_file(existing, chunk, kHashChunkSize, ec) && !chunk.empty()) {
            hasher_->update(chunk);
        }
        std::error_code ignored;
        filesystem_.close_file(existing, ignored);
        if (ec) {
            return fileError(LaunchErrors::CANT_ACCESS_FILE, ec);
        }
    }
    return std::nullopt;
}

std::optional<LaunchError> DownloadJob::start(const std::weak_ptr<vantor::net::NetQueue>& queue) {
    if (std::optional<LaunchError> error = prepareFile(false)) {
        return error;
    }
    if (cancelled_) {
        complete();
        return std::nullopt;
    }
    // With a planned size of 1000, a part of 400 bytes resumes at 400, a part of 1000 with the
    // right digest completes without a request, and one of 1000 with a wrong digest or one of 1200
    // is truncated and fetched from 0. Without an expected digest the size alone decides.
    const auto have = static_cast<std::uint64_t>(currentBytes_.load());
    const std::uint64_t want = download_.size;
    bool restart = have > want;
    if (have == want) {
        if (expectedSha1_.empty() || hasher_->hexDigest() == expectedSha1_) {
            complete();
            return std::nullopt;
        }
        restart = true;
    }
    if (restart) {
        if (std::optional<LaunchError> error = prepareFile(true)) {
            return error;
        }
    }
    auto request = std::make_shared<NetRequest>(download_.url);
    if (currentBytes_ > 0) {
        request->resumeFrom = currentBytes_;
    }
    request->setHandler(shared_from_this());
    std::shared_ptr<vantor::net::NetQueue> netQueue = queue.lock();
    if (!netQueue) {
        LOG_ERROR(product) << "The NetQueue object is no longer available";
        return LaunchError(LaunchErrors::INTERNAL_ERROR);
    }
    {
        // A cancel either came before (and nothing is queued) or finds the request.
        std::lock_guard<std::mutex> guard(requestLock_);
        if (cancelled_) {
            complete();
            return std::nullopt;
        }
        request_ = request;
    }
    netQueue->enqueue(request);
    return std::nullopt;
}

int DownloadJob::write(NetRequest& request, const char* data, std::size_t count) {
    const std::int32_t status = request.result.answerStatus;
    if (status >= 400) {
        // An error page is no part of the file.
        return 1;
    }
    if (!expectedSha1_.empty()) {
        hasher_->update(std::string_view(data, count));
    }
    std::error_code ec;
    // Opened on the first accepted bytes, in append mode, so a resumed transfer continues behind
    // the part that prepareFile() measured. Before a retry closeFile() has cleared the handle, so
    // it is opened again here.
    if (!file_) {
        file_ = filesystem_.open_file(download_.stagingPath, "ab", ec);
    }
    if (!file_ || !filesystem_.write_file(file_, data, count, ec)) {
        std::lock_guard<std::mutex> guard(lock_);
        error_ = fileError(LaunchErrors::CANT_WRITE_FILE, ec);
        return 1;
    }
    return 0;
}

void DownloadJob::progress(NetRequest&, std::int64_t current, std::int64_t) {
    // The part found on disk is added to what the transfer reports: with 400 bytes kept and 50
    // reported, the job shows 450.
    currentBytes_ = baseBytes_ + current;
}

bool DownloadJob::closeFile(std::error_code& ec) {
    if (!file_) {
        return true;
    }
    const bool closed = filesystem_.close_file(file_, ec);
    // The handle is cleared even when closing fails, so the destructor does not close it a second
    // time.
    file_ = nullptr;
    return closed;
}

vantor::net::NetHandler::FinishAction DownloadJob::finished(NetRequest& request) {
    std::error_code ec;
    // Closing comes first: a close that fails must not pass as a finished download, and a restart
    // truncates this same path.
    if (!closeFile(ec)) {
        fail(fileError(LaunchErrors::CANT_WRITE_FILE, ec));
        return FinishAction::Fail;
    }
    switch (request.result.state) {
        case NetRequest::State::Succeeded:
            if (!expectedSha1_.empty() && hasher_->hexDigest() != expectedSha1_) {
                LaunchError error(LaunchErrors::DOWNLOAD_HASH_MISMATCH);
                error.setUrl(request.url).setFile(download_.stagingPath, filesystem_);
                fail(error);
                return FinishAction::Fail;
            }
            complete();
            return FinishAction::Finalize;
        case NetRequest::State::Aborted:
            // A cancelled job ends without an error, so error() alone does not tell it from a
            // completed one. The staging file is left as it is, and a later job can resume from
            // it.
            complete();
            return FinishAction::Finalize;
        default: {
            if (startsOverFromZero(request)) {
                return FinishAction::Retry;
            }
            // write() or a failed restart may already have stored the precise cause, which wins
            // over the general download error built below.
            std::optional<LaunchError> stored = error();
            if (!stored) {
                // An error status is what went wrong, also when the refused
                // error page made the library report a write failure.
                const std::int32_t status = request.result.httpCode >= 400
                                                ? request.result.httpCode
                                                : request.result.answerStatus;
                stored = LaunchError(LaunchErrors::FAILED_TO_DOWNLOAD);
                stored->setUrl(request.url)
                    .addDetails(status >= 400 || request.result.errorText.empty()
                                    ? "HTTP status " + std::to_string(status)
                                    : request.result.errorText);
            }
            fail(*stored);
            return FinishAction::Fail;
        }
    }
}

bool DownloadJob::startsOverFromZero(NetRequest& request) {
    // A server that cannot resume answers 200 with the whole file, which the
    // transfer refuses to append to the part: the file is fetched anew.
    constexpr std::int32_t kWholeFile = 200;
    if (startedOver_ || request.resumeFrom <= 0 || request.result.answerStatus != kWholeFile ||
        cancelled_ || error()) {
        return false;
    }
    startedOver_ = true;
    LOG_INFO(product) << "The server of " << request.url
                      << " cannot resume a download; fetching it from the start";
    if (std::optional<LaunchError> failure = prepareFile(true)) {
        fail(*failure);
        return false;
    }
    // The file, counters and hasher now stand at zero, so the request must ask from byte 0 too, or
    // the new bytes would not fit the emptied file.
    request.resumeFrom = 0;
    return true;
}

void DownloadJob::complete() {
    finished_ = true;
    wakeup_->notify_all();
}

void DownloadJob::fail(const LaunchError& error) {
    {
        // finished_ and error_ change under one lock, so a thread that sees finished_ and then
        // calls error() waits for the error instead of reading none.
        std::lock_guard<std::mutex> guard(lock_);
        finished_ = true;
        error_ = error;
    }
    wakeup_->notify_all();
}

}  // namespace product
