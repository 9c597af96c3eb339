/*
 * Decides whether a file on disk can be used as it is, and queues a transfer when it cannot.
 * prepare() looks at the file, tries to obtain a missing digest, and then either checks the local
 * copy or looks for a part left by an earlier transfer. Its findings reach download() through
 * three members: state says whether a transfer is needed, sha1 what the result must match, and
 * localSize how many bytes the part already holds. Call download() only after a prepare() that
 * left NeedsDownload, because a set localSize is taken as the offset to resume from.
 */
#include "launcher/core/game/launch/Downloadable.h"

#include "common/src/net/NetHandler.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "common/src/utils/text/StringUtils.h"
#include "common/src/vashel/FileDigest.h"
#include "launcher/core/game/launch/ArtifactDownloadHandler.h"
#include "launcher/core/game/launch/SafeNames.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;
using model::LaunchError;
using model::LaunchErrors;
using vantor::net::NetHandler;
using vantor::net::NetRequest;

namespace {

// All bits set stands for "no size", so one atomic number can carry an optional value without a
// lock; a count of exactly this value would read back as absent.
constexpr std::uint64_t kNoSize = ~std::uint64_t{0};

using Sha1RetrieveHandler = vantor::net::DownloadToPromiseHandler<std::optional<std::string>>;

// Completes the promise that fetchSidecar() waits on. Each path sets a value, with nullopt for a
// failed request or an unusable body, since a path that set none would leave the waiting thread
// without an answer.
NetHandler::FinishAction takeSidecar(std::promise<std::optional<std::string>>& promise,
                                     NetRequest& request, const std::string& body) {
    if (request.result.state != NetRequest::State::Succeeded) {
        promise.set_value(std::nullopt);
        return NetHandler::FinishAction::Fail;
    }
    // The body as a whole must be the digest: surrounding blanks and line ends are trimmed, and
    // lower case matches the form that checkLocalFile() compares with.
    std::string digest = utils::toLower(utils::trim(body));
    if (!launch::isSha1Hex(digest)) {
        promise.set_value(std::nullopt);
        return NetHandler::FinishAction::Fail;
    }
    promise.set_value(std::move(digest));
    return NetHandler::FinishAction::Finalize;
}

// Builds the error for a local file that cannot be examined or used. The code may be empty, as for
// a path that exists but is not a regular file; then no system detail is added.
LaunchError accessError(const fs::path& path, fs::base_filesystem& filesystem,
                        const std::string& url, const std::error_code& code) {
    LaunchError error(LaunchErrors::CANT_ACCESS_FILE);
    error.setFile(path, filesystem);
    if (code) {
        error.addDetails(code);
    }
    error.setUrl(url);
    return error;
}

bool isEncrypted(const std::string& url) {
    return utils::startsWith(utils::toLower(url.substr(0, 8)), "https://");
}

// Digests are compared as plain text, so a stated digest in upper case would otherwise make a
// matching file look wrong and get it deleted.
std::optional<std::string> lowerCase(std::optional<std::string> digest) {
    if (digest) {
        *digest = utils::toLower(std::move(*digest));
    }
    return digest;
}

}  // namespace

LocalSize::LocalSize() : value_(std::make_shared<std::atomic<std::uint64_t>>(kNoSize)) {}

std::optional<std::uint64_t> LocalSize::get() const {
    const std::uint64_t value = value_->load();
    return value == kNoSize ? std::nullopt : std::optional<std::uint64_t>(value);
}

// An empty optional is stored as kNoSize, which get() turns back into nullopt.
void LocalSize::set(std::optional<std::uint64_t> value) {
    value_->store(value.value_or(kNoSize));
}

Downloadable::Downloadable(std::string url, fs::path path, std::string name,
                           std::optional<std::uint64_t> size, std::optional<std::string> sha1,
                           bool verifyHash)
    : url(std::move(url)),
      path(std::move(path)),
      name(std::move(name)),
      size(size),
      sha1(lowerCase(std::move(sha1))),
      verifyHash(verifyHash) {}

Downloadable::~Downloadable() = default;

fs::path Downloadable::partPath() const {
    fs::path part = path;
    part.replace_last_component(path.filename() + ".part");
    return part;
}

// Tries to fill sha1 from the address with ".sha1" appended. It blocks until the queue's worker
// has answered. Failure is not an error here: sha1 stays empty, a warning is logged and the
// preparation goes on.
void Downloadable::fetchSidecar(const LaunchLogSink& sink, vantor::net::NetQueue& queue) {
    // Whoever can change a file on an unencrypted connection can change its
    // digest beside it too: only one fetched over https vouches for a file.
    if (!isEncrypted(url)) {
        sinkLine(sink, LogEntry::Level::Warn,
                 "Not fetching a SHA1 checksum for " + url +
                     ": one sent over an unencrypted connection proves nothing");
        return;
    }
    auto handler = std::make_shared<Sha1RetrieveHandler>(&takeSidecar);
    auto digest = handler->getFuture();
    auto request = std::make_shared<NetRequest>(url + ".sha1");
    request->setHandler(handler);
    queue.enqueue(request);
    try {
        sha1 = digest.get();
    } catch (const std::future_error&) {
        // The queue ended the request without finishing it.
        sha1.reset();
    }
    if (sha1) {
        LOG_DEBUG(game) << "Additionally fetched SHA1 checksum for " << url << ", is is: " << *sha1;
    } else {
        sinkLine(sink, LogEntry::Level::Warn, "Couldn't fetch SHA1 checksum for " + url);
    }
}

// Chooses between three cases: a regular file is checked, a missing one leads to a download, and
// anything else is an error. On an error the state is not moved on to NeedsDownload or Ready, so
// callers must look at the returned error first.
std::optional<LaunchError> Downloadable::prepare(fs::base_filesystem& filesystem,
                                                 LaunchLogSink sink, vantor::net::NetQueue& queue) {
    sink = orDefaultSink(std::move(sink));
    LOG_DEBUG(game) << "Preparing " << name;
    state = DownloadableState::Preparing;
    std::error_code statusError;
    const fs::file_status status = filesystem.status(path, statusError);
    if (!size) {
        LOG_DEBUG(game) << "Don't have expected size for " << name;
    }
    // This comes before the cases below because both need the digest: the check of an existing
    // file compares with it, and download() hands it to the transfer of a missing one.
    if (!sha1) {
        fetchSidecar(sink, queue);
    }
    if (status.type == fs::file_type::regular) {
        return checkLocalFile(filesystem, sink);
    }
    if (statusError) {
        sinkLine(sink, LogEntry::Level::Warn, "Couldn't access local file " + path.nativeString());
        return accessError(path, filesystem, url, statusError);
    }
    if (status.type == fs::file_type::not_found || status.type == fs::file_type::none) {
        findPartialTransfer(filesystem);
        state = DownloadableState::NeedsDownload;
        return std::nullopt;
    }
    sinkLine(sink, LogEntry::Level::Error,
             "Local file " + path.nativeString() + " isn't a valid file");
    return accessError(path, filesystem, url, {});
}

// Sets localSize to the length of a part that can be continued, or leaves it empty so that the
// transfer starts at the first byte. With a size of 1000, a part of 400 bytes is resumed at 400,
// while one of 1000 is ignored; without a known size, any part that is not empty is continued.
void Downloadable::findPartialTransfer(fs::base_filesystem& filesystem) {
    // Clears what an earlier preparation or transfer may have left, since the early returns below
    // must mean "nothing to resume".
    localSize.reset();
    std::error_code ec;
    const fs::path part = partPath();
    if (filesystem.status(part, ec).type != fs::file_type::regular) {
        return;
    }
    const std::uint64_t partSize = filesystem.file_size(part, ec);
    // A part as long as the file or longer is not continued: the transfer
    // writes it anew.
    if (ec || partSize == 0 || (size && partSize >= *size)) {
        return;
    }
    localSize.set(partSize);
}

// Tests the cheap property first: the length decides before any hashing. With a size of 1000, a
// file of 1200 bytes is deleted, one of 700 becomes the part, and one of 1000 goes on to the hash
// comparison if a digest is known.
std::optional<LaunchError> Downloadable::checkLocalFile(fs::base_filesystem& filesystem,
                                                        const LaunchLogSink& sink) {
    LOG_DEBUG(game) << "Got local file for " << name;
    std::error_code ec;
    const std::uint64_t found = filesystem.file_size(path, ec);
    if (ec || found == fs::unknown_file_size) {
        sinkLine(sink, LogEntry::Level::Error,
                 "Local file " + path.nativeString() + " has unknown filesize");
        localSize.reset();
        // A file system may report an unknown size without an error code; io_error then stands in,
        // so that the error still carries a detail.
        return accessError(path, filesystem, url,
                           ec ? ec : std::make_error_code(std::errc::io_error));
    }
    localSize.set(found);
    LOG_DEBUG(game) << "Local file " << path << " has filesize of " << found << " bytes";
    if (size && found > *size) {
        sinkLine(sink, LogEntry::Level::Warn,
                 "Local file " + path.nativeString() + " has wrong filesize, expected " +
                     std::to_string(*size) + " but was " + std::to_string(found));
        return removeWrongCopy(
            filesystem, sink,
            "Filesize should be " + std::to_string(*size) + " but was " + std::to_string(found));
    }
    if (size && found < *size) {
        sinkLine(sink, LogEntry::Level::Info,
                 "Local file " + path.nativeString() + " is incomplete");
        // The short file becomes the part the download continues, so the
        // file's place holds only complete copies.
        if (!filesystem.rename(path, partPath(), ec)) {
            return removeWrongCopy(filesystem, sink,
                                   "Filesize should be " + std::to_string(*size) + " but was " +
                                       std::to_string(found));
        }
        state = DownloadableState::NeedsDownload;
        return std::nullopt;
    }
    if (verifyHash && sha1) {
        LOG_DEBUG(game) << "Local file " << path << " should have hash of " << *sha1;
        const std::optional<std::string> digest = vashel::sha1_of_file(filesystem, path);
        // A file that cannot be read is reported but not deleted, because nothing is known about
        // its content.
        if (!digest) {
            sinkLine(sink, LogEntry::Level::Error,
                     "Local file " + path.nativeString() + " could not be read");
            return accessError(path, filesystem, url, std::make_error_code(std::errc::io_error));
        }
        LOG_DEBUG(game) << "Local file " << path << " has hash of " << *digest;
        if (*digest == *sha1) {
            state = DownloadableState::Ready;
            return std::nullopt;
        }
        sinkLine(sink, LogEntry::Level::Warn,
                 "Local file " + path.nativeString() + " has wrong SHA-1 hash, expected " + *sha1 +
                     " but was " + *digest);
        return removeWrongCopy(filesystem, sink,
                               "File hash should be " + *sha1 + " but was " + *digest);
    }
    // Reached when no hash was compared. A known size equals the found one at this point, so the
    // assignment below changes size only where none was stated.
    sinkLine(sink, LogEntry::Level::Warn,
             "Have local file " + path.nativeString() +
                 " but don't know what size or hash it should be. Have to assume it's good.");
    size = found;
    state = DownloadableState::Ready;
    return std::nullopt;
}

// Deletes a copy that failed a check and asks for a new download. The details text says which
// check failed and goes into the error only if the deletion fails.
std::optional<LaunchError> Downloadable::removeWrongCopy(fs::base_filesystem& filesystem,
                                                         const LaunchLogSink& sink,
                                                         const std::string& details) {
    std::error_code ec;
    const bool removed = filesystem.remove(path, ec);
    // The counted bytes belonged to the rejected file; keeping the count would make download()
    // resume in the middle.
    localSize.reset();
    // A false result without a code counts as a failure too and is reported as io_error.
    if (!removed || ec) {
        const std::error_code code = ec ? ec : std::make_error_code(std::errc::io_error);
        sinkLine(sink, LogEntry::Level::Error,
                 "Couldn't delete Local file " + path.nativeString() + ": " + code.message());
        LaunchError error(LaunchErrors::CANT_DELETE_CORRUPT_FILE);
        error.setFile(path, filesystem).addDetails(code).setUrl(url);
        error.addDetails(details);
        return error;
    }
    sinkLine(sink, LogEntry::Level::Info, "Deleted Local file " + path.nativeString());
    state = DownloadableState::NeedsDownload;
    return std::nullopt;
}

std::future<std::optional<LaunchError>> Downloadable::download(fs::base_filesystem& filesystem,
                                                               LaunchLogSink sink,
                                                               vantor::net::NetQueue& queue) {
    state = DownloadableState::Downloading;
    sink = orDefaultSink(std::move(sink));
    // A digest allows any connection, and https allows a missing digest; only the lack of both is
    // refused.
    if (!sha1 && !isEncrypted(url)) {
        // Nothing could tell a changed file from the real one.
        sinkLine(
            sink, LogEntry::Level::Error,
            "Refusing to download " + url + " without a checksum over an unencrypted connection");
        LaunchError error(LaunchErrors::FAILED_TO_START_DOWNLOAD);
        error.addDetails("No checksum and no encrypted connection to download it over")
            .setUrl(url)
            .setFile(path, filesystem)
            .setName(name);
        // The refusal travels through an already completed future, so callers handle it like the
        // outcome of a transfer. The value stays available after this local promise is gone.
        std::promise<std::optional<LaunchError>> refused;
        refused.set_value(std::move(error));
        return refused.get_future();
    }
    // The handler gets a LocalSize that shares its counter with this object, so progress made on
    // the worker shows up here.
    auto handler = std::make_shared<ArtifactDownloadHandler>(filesystem, std::move(sink), name,
                                                             path, partPath(), sha1, localSize);
    auto outcome = handler->getFuture();
    auto request = std::make_shared<NetRequest>(url);
    request->setHandler(handler);
    // An empty localSize leaves the request's own starting offset untouched.
    if (const auto partial = localSize.get()) {
        request->resumeFrom = static_cast<std::int64_t>(*partial);
    }
    queue.enqueue(request);
    return outcome;
}

std::shared_ptr<Downloadable> makeDownloadableFile(std::string url, fs::path path, std::string name,
                                                   std::optional<std::uint64_t> size,
                                                   std::optional<std::string> sha1) {
    return std::make_shared<Downloadable>(std::move(url), std::move(path), std::move(name), size,
                                          std::move(sha1), true);
}

// The digest parameter is not optional, so sha1 is set from the start and prepare() does not fetch
// a sidecar for an asset.
std::shared_ptr<Downloadable> makeAssetDownloadable(std::string url, fs::path path,
                                                    std::string name, std::uint64_t size,
                                                    std::string sha1) {
    return std::make_shared<Downloadable>(std::move(url), std::move(path), std::move(name), size,
                                          std::move(sha1), true);
}

}  // namespace tarvelund_java
