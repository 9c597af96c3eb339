#pragma once
// The net handlers of the component update: a manifest whose body must have
// a given SHA-1, and a download into a staging file checked the same way.
// Every callback runs on the net queue's worker thread; the update owns the
// handlers until every request has finished.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/src/net/NetHandler.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/LzmaNode.h"
#include "common/src/vashel/ReleaseTree.h"
#include "common/src/vashel/Sha1.h"

namespace bootstrap {

// A running SHA-1 compared with an expected digest (letter case ignored).
class CheckSHA1 {
public:
    explicit CheckSHA1(std::string expected);
    void update(std::string_view bytes);
    bool matches();
    void restart();

private:
    std::string expected_;
    std::unique_ptr<vashel::Sha1> running_;
};

class CheckedManifestHandler final : public vantor::net::NetHandler {
public:
    using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;

    CheckedManifestHandler(std::string expectedSha1, Progress progress, int retries);
    int write(vantor::net::NetRequest& request, const char* data, std::size_t count) override;
    FinishAction finished(vantor::net::NetRequest& request) override;
    void progress(vantor::net::NetRequest& request, std::int64_t current,
                  std::int64_t total) override;

    std::string body;
    int attempts = 0;

private:
    CheckSHA1 check_;
    Progress progress_;
    int retries_;
};

// What lands in the file of an LZMA download: the bytes as downloaded (a
// staging file that a later step unpacks into place) or their content.
enum class StagedForm { AsDownloaded, Unpacked };

// Writes the download to its file, made new (never through a link) at the
// first write or at the end (so an empty download still makes the file). An LZMA download is
// decoded on the way and its content checked in either form, so a stream that does not unpack fails
// here, before anything is placed.
class VashelDownloadHandler final : public vantor::net::NetHandler {
public:
    using Progress =
        std::function<void(std::size_t index, std::int64_t received, std::int64_t expected)>;

    VashelDownloadHandler(vantor::filesystem::base_filesystem& fs, vashel::DownloadKind kind,
                          std::string downloadSha1, std::string contentSha1,
                          vantor::filesystem::path stagingFile, std::size_t index,
                          Progress progress, int retries,
                          StagedForm form = StagedForm::AsDownloaded);
    ~VashelDownloadHandler() override;
    int write(vantor::net::NetRequest& request, const char* data, std::size_t count) override;
    FinishAction finished(vantor::net::NetRequest& request) override;
    void progress(vantor::net::NetRequest& request, std::int64_t current,
                  std::int64_t total) override;

    int attempts = 0;

private:
    bool openFile();
    bool closeFile();
    void restart();

    vantor::filesystem::base_filesystem& fs_;
    vashel::DownloadKind kind_;
    CheckSHA1 downloadCheck_;
    CheckSHA1 contentCheck_;
    vantor::filesystem::path stagingFile_;
    vantor::filesystem::file_handle file_ = nullptr;
    bool writeFailed_ = false;
    StagedForm form_;
    std::unique_ptr<LzmaNode> decoder_;
    std::size_t index_;
    Progress progress_;
    int retries_;
};

}  // namespace bootstrap
