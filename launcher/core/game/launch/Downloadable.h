#pragma once
// One file a launch of the Java game needs on disk (client jar, log
// configuration, library, asset index or asset object): where it comes from,
// where it goes, and the size and SHA-1 it must have.
//
//   auto file = makeDownloadableFile(url, librariesFolder / "a/b.jar", "b.jar", size, sha1);
//   if (auto error = file->prepare(fs, sink, queue)) { ... }
//   if (file->state == DownloadableState::NeedsDownload) {
//       auto outcome = file->download(fs, sink, queue).get();
//   }
//
// A transfer writes beside the file (partPath()) and renames the result into
// place only when it is complete and, where a digest is known, verified; a
// broken transfer leaves that part behind, and the next preparation continues
// it.
//
// Threads: one thread prepares an object at a time, never the net queue's
// worker (a sidecar fetch blocks on it). A transfer's handler runs on the
// worker and updates localSize, which any thread may read. Always owned
// through shared pointers by the launch's lists.

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/launch/LaunchLogSink.h"
#include "launcher/core/model/LaunchError.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace tarvelund_java {

enum class DownloadableState : std::int32_t {
    New = 0,
    Preparing = 1,
    // No usable complete copy: missing, removed, or partial (then continued).
    NeedsDownload = 2,
    Downloading = 3,
    Ready = 4,
};

// The byte count of the local copy. Copies share one value, so a transfer's
// handler can keep it up to date while the launch's progress timer reads it.
class LocalSize {
public:
    LocalSize();
    std::optional<std::uint64_t> get() const;
    void set(std::optional<std::uint64_t> value);
    void reset() { set(std::nullopt); }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> value_;
};

class Downloadable {
public:
    Downloadable(std::string url, vantor::filesystem::path path, std::string name,
                 std::optional<std::uint64_t> size, std::optional<std::string> sha1,
                 bool verifyHash);
    virtual ~Downloadable();

    // Checks the local copy (fetching a ".sha1" sidecar when no digest is
    // known and the file comes over https) and leaves NeedsDownload or
    // Ready; an error otherwise.
    std::optional<model::LaunchError> prepare(vantor::filesystem::base_filesystem& filesystem,
                                              LaunchLogSink sink, vantor::net::NetQueue& queue);

    // Starts one transfer and returns at once; the future holds its outcome.
    std::future<std::optional<model::LaunchError>> download(
        vantor::filesystem::base_filesystem& filesystem, LaunchLogSink sink,
        vantor::net::NetQueue& queue);

    // Where a transfer collects the bytes: beside the file, ".part" appended.
    vantor::filesystem::path partPath() const;

    DownloadableState state = DownloadableState::New;
    std::string url;
    vantor::filesystem::path path;
    std::string name;
    std::optional<std::uint64_t> size;
    LocalSize localSize;
    // 40 lower-case hexadecimal characters (version files may state them in
    // upper case: the digest is the same).
    std::optional<std::string> sha1;
    bool verifyHash;

private:
    std::optional<model::LaunchError> checkLocalFile(
        vantor::filesystem::base_filesystem& filesystem, const LaunchLogSink& sink);
    void findPartialTransfer(vantor::filesystem::base_filesystem& filesystem);
    std::optional<model::LaunchError> removeWrongCopy(
        vantor::filesystem::base_filesystem& filesystem, const LaunchLogSink& sink,
        const std::string& details);
    void fetchSidecar(const LaunchLogSink& sink, vantor::net::NetQueue& queue);
};

// A file of the launch (library, asset index, client jar, log configuration).
std::shared_ptr<Downloadable> makeDownloadableFile(std::string url, vantor::filesystem::path path,
                                                   std::string name,
                                                   std::optional<std::uint64_t> size,
                                                   std::optional<std::string> sha1);

// An asset object, whose size and digest the index always states.
std::shared_ptr<Downloadable> makeAssetDownloadable(std::string url, vantor::filesystem::path path,
                                                    std::string name, std::uint64_t size,
                                                    std::string sha1);

}  // namespace tarvelund_java
