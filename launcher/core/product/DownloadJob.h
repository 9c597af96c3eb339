#pragma once
// One planned download of a product installation, fetched into its staging
// file: resumed from a partial file where possible, checked by SHA-1, in one
// transfer attempt.
//
// Threads: the installer's thread creates, polls and cancels the job; a task
// thread prepares the file and queues the request; the net queue's worker
// runs the handler operations. The job is owned through shared pointers by
// the installer, the request (as its handler) and the start task; it only
// notifies the installer's condition variable, which it shares.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "common/src/vashel/UpdateSolution.h"
#include "launcher/core/model/LaunchError.h"

namespace product {

class DownloadJob : public vantor::net::NetHandler,
                    public std::enable_shared_from_this<DownloadJob> {
public:
    static std::shared_ptr<DownloadJob> create(PlannedDownload download,
                                               vantor::filesystem::base_filesystem& filesystem,
                                               std::weak_ptr<vantor::net::NetQueue> queue,
                                               std::shared_ptr<std::condition_variable> wakeup);
    ~DownloadJob() override;

    // Installer's thread; never blocks for longer than the start task takes to
    // return once the job has ended.
    bool isFinished();
    std::int64_t currentBytes() const { return currentBytes_.load(); }
    const PlannedDownload& download() const { return download_; }
    std::optional<model::LaunchError> error() const;
    void cancel();

    // Net queue's worker.
    FinishAction finished(vantor::net::NetRequest& request) override;
    int write(vantor::net::NetRequest& request, const char* data, std::size_t count) override;
    void progress(vantor::net::NetRequest& request, std::int64_t current,
                  std::int64_t total) override;

private:
    DownloadJob(PlannedDownload download, vantor::filesystem::base_filesystem& filesystem,
                std::shared_ptr<std::condition_variable> wakeup);

    void run(std::weak_ptr<vantor::net::NetQueue> queue);
    std::optional<model::LaunchError> start(const std::weak_ptr<vantor::net::NetQueue>& queue);
    std::optional<model::LaunchError> prepareFile(bool truncate);
    void complete();
    void fail(const model::LaunchError& error);
    model::LaunchError fileError(model::LaunchErrors kind, const std::error_code& ec) const;
    bool closeFile(std::error_code& ec);
    // Whether a resumed transfer that the server answered with the whole file
    // is to run again from byte 0 (once); net queue thread.
    bool startsOverFromZero(vantor::net::NetRequest& request);

    const PlannedDownload download_;
    vantor::filesystem::base_filesystem& filesystem_;
    std::shared_ptr<std::condition_variable> wakeup_;
    std::future<std::optional<model::LaunchError>> startTask_;
    mutable std::mutex lock_;
    std::optional<model::LaunchError> error_;
    std::int64_t baseBytes_ = 0;
    std::atomic<std::int64_t> currentBytes_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    const std::string expectedSha1_;
    vantor::filesystem::file_handle file_ = nullptr;
    std::unique_ptr<vashel::Sha1> hasher_;
    bool startedOver_ = false;
    // Guards request_ so that a cancel never misses a request being queued.
    std::mutex requestLock_;
    std::weak_ptr<vantor::net::NetRequest> request_;
};

}  // namespace product
