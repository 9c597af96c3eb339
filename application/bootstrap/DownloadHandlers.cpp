/*
 * Checks downloads while they arrive, so no second pass over the data is needed. Each block goes
 * through write(), which feeds a running SHA-1 and stores the bytes in memory or in a staging
 * file. When the transfer ends, finished() compares the digests and answers Finalize, Retry or
 * Fail. Before a retry the digests and collected data are reset, since the next attempt begins
 * again from the first byte.
 */
#include "application/bootstrap/DownloadHandlers.h"

#include <iostream>

#include "common/src/utils/text/StringUtils.h"

namespace bootstrap {

using vantor::net::NetRequest;

namespace {

std::string lowerHex(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

// The expected digest is lowered once here because matches() compares the texts exactly; a digest
// given in capitals would otherwise fail.
CheckSHA1::CheckSHA1(std::string expected)
    : expected_(lowerHex(std::move(expected))), running_(std::make_unique<vashel::Sha1>()) {}

void CheckSHA1::update(std::string_view bytes) {
    running_->update(bytes);
}

// Call this once per attempt: it starts a new digest, so a second call would compare the digest of
// no data at all.
bool CheckSHA1::matches() {
    const bool match = running_->hexDigest() == expected_;
    running_ = std::make_unique<vashel::Sha1>();
    return match;
}

void CheckSHA1::restart() {
    running_ = std::make_unique<vashel::Sha1>();
}

CheckedManifestHandler::CheckedManifestHandler(std::string expectedSha1, Progress progress,
                                               int retries)
    : check_(std::move(expectedSha1)), progress_(std::move(progress)), retries_(retries) {}

int CheckedManifestHandler::write(NetRequest&, const char* data, std::size_t count) {
    check_.update(std::string_view(data, count));
    body.append(data, count);
    return 0;
}

CheckedManifestHandler::FinishAction CheckedManifestHandler::finished(NetRequest& request) {
    // A failed transfer skips matches(), which leaves a half-fed digest behind; hence the explicit
    // restart below. Clearing the body as well means that after Fail it is empty and holds no
    // unchecked text.
    if (request.result.state == NetRequest::State::Succeeded && check_.matches()) {
        return FinishAction::Finalize;
    }
    check_.restart();
    body.clear();
    // With retries_ at 2 there can be three tries: attempts goes from 0 to 1 and from 1 to 2, each
    // answering Retry, and the third failure answers Fail.
    if (attempts < retries_) {
        ++attempts;
        return FinishAction::Retry;
    }
    return FinishAction::Fail;
}

void CheckedManifestHandler::progress(NetRequest&, std::int64_t current, std::int64_t total) {
    if (progress_) {
        progress_(current, total);
    }
}

VashelDownloadHandler::VashelDownloadHandler(vantor::filesystem::base_filesystem& fs,
                                             vashel::DownloadKind kind, std::string downloadSha1,
                                             std::string contentSha1,
                                             vantor::filesystem::path stagingFile,
                                             std::size_t index, Progress progress, int retries,
                                             StagedForm form)
    : fs_(fs),
      kind_(kind),
      downloadCheck_(std::move(downloadSha1)),
      contentCheck_(std::move(contentSha1)),
      stagingFile_(std::move(stagingFile)),
      form_(form),
      index_(index),
      progress_(std::move(progress)),
      retries_(retries) {
    // Only LZMA downloads get a decoder; for other kinds the content digest is not used. The
    // decoder hands each unpacked block to this function, which always hashes it but writes it to
    // the file only for the Unpacked form. For AsDownloaded, write() stores the packed bytes
    // instead.
    if (kind_ == vashel::DownloadKind::Lzma) {
        decoder_ = std::make_unique<LzmaNode>([this](std::string_view block) {
            contentCheck_.update(block);
            std::error_code ec;
            return form_ == StagedForm::AsDownloaded ||
                   (openFile() && fs_.write_file(file_, block.data(), block.size(), ec));
        });
    }
}

// Closes a file still open when the transfer did not get as far as finished().
VashelDownloadHandler::~VashelDownloadHandler() {
    closeFile();
}

bool VashelDownloadHandler::openFile() {
    if (file_ != nullptr) {
        return true;
    }
    // A file left by an earlier attempt or update is removed (a link in its
    // place is removed itself, never followed) and the file made anew, so
    // nothing is ever written through a name planted in the folder.
    std::error_code ec;
    if (fs_.remove(stagingFile_, ec)) {
        file_ = fs_.create_new_file(stagingFile_, ec);
    }
    if (file_ == nullptr) {
        std::cerr << "Failed to open file " << stagingFile_ << ": " << ec.message() << "\n"
                  << std::flush;
        return false;
    }
    return true;
}

bool VashelDownloadHandler::closeFile() {
    if (file_ == nullptr) {
        return true;
    }
    std::error_code ec;
    return fs_.close_file(file_, ec);
}

int VashelDownloadHandler::write(NetRequest&, const char* data, std::size_t count) {
    const std::string_view bytes(data, count);
    // The download digest covers the bytes as received, before decoding, so it is fed first
    // whatever form lands in the file.
    downloadCheck_.update(bytes);
    if (decoder_ && !decoder_->write(bytes)) {
        // finished() tests this flag, so a disk or decoding error fails the attempt even if the
        // transfer itself is reported as succeeded.
        writeFailed_ = true;
        return 1;
    }
    if (decoder_ && form_ == StagedForm::Unpacked) {
        return 0;
    }
    std::error_code ec;
    if (!openFile() || !fs_.write_file(file_, data, count, ec)) {
        writeFailed_ = true;
        return 1;
    }
    return 0;
}

// The partly written file is closed but left on disk; the next openFile() removes it and makes a
// new one. The attempt count is kept, or the retries would have no end.
void VashelDownloadHandler::restart() {
    downloadCheck_.restart();
    contentCheck_.restart();
    if (decoder_) {
        decoder_->reset();
    }
    closeFile();
    writeFailed_ = false;
}

VashelDownloadHandler::FinishAction VashelDownloadHandler::finished(NetRequest& request) {
    bool good = request.result.state == NetRequest::State::Succeeded && !writeFailed_ &&
                downloadCheck_.matches();
    if (good && decoder_) {
        // The decoder feeds the content digest, so it must be finished before that digest is
        // compared.
        good = decoder_->finish() && contentCheck_.matches();
    }
    if (good) {
        // An empty download has made no file yet, so one is opened here. The close stands first in
        // the next condition so that it runs in any case, and a failed close counts as a failed
        // attempt.
        good = openFile();
        good = closeFile() && good;
    }
    if (good) {
        return FinishAction::Finalize;
    }
    restart();
    if (attempts < retries_) {
        ++attempts;
        return FinishAction::Retry;
    }
    return FinishAction::Fail;
}

void VashelDownloadHandler::progress(NetRequest&, std::int64_t current, std::int64_t total) {
    if (progress_) {
        // The index tells the receiver which download the figures belong to, so one callback can
        // serve several.
        progress_(index_, current, total);
    }
}

}  // namespace bootstrap
