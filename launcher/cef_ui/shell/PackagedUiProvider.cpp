/*
 * Turns requests under an address prefix into responses read from a zip archive, and copies single
 * entries to disk. The first request or a preload posts one load to the file thread; its result
 * goes to the IO thread, where the archive is published and the requests queued meanwhile are
 * served. The State object carries the queue, the archive and the progress flags between these
 * steps under its mutex. A failed load also counts as loaded, with a null archive, and is not
 * tried again.
 */
#include "launcher/cef_ui/shell/PackagedUiProvider.h"

#include <cerrno>
#include <system_error>

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/layer/CefTask.h"

namespace client {

std::string packagedEntryName(const std::string& url, const std::string& prefix) {
    std::string rest = url.size() >= prefix.size() ? url.substr(prefix.size()) : std::string();
    auto cut = rest.find_first_of("?#");
    return cut == std::string::npos ? rest : rest.substr(0, cut);
}

std::unique_ptr<PackagedUiProvider> PackagedUiProvider::create(
    const std::string& urlPrefix, vantor::filesystem::base_filesystem& fs) {
    return create(urlPrefix, fs, findPackagedUiResource);
}

std::unique_ptr<PackagedUiProvider> PackagedUiProvider::create(
    const std::string& urlPrefix, vantor::filesystem::base_filesystem& fs, ResourceSource source) {
    return std::unique_ptr<PackagedUiProvider>(
        new PackagedUiProvider(urlPrefix, fs, std::move(source)));
}

PackagedUiProvider::PackagedUiProvider(std::string urlPrefix,
                                       vantor::filesystem::base_filesystem& fs,
                                       ResourceSource source)
    : fs_(fs), urlPrefix_(std::move(urlPrefix)), source_(std::move(source)) {
    if (urlPrefix_.empty() || urlPrefix_.back() != '/') {
        urlPrefix_ += '/';
    }
}

PackagedUiProvider::~PackagedUiProvider() {
    std::vector<std::shared_ptr<CefResourceManager::Request>> dropped;
    {
        // The queue is swapped into a vector declared outside this scope, so the requests are
        // released only after the mutex is unlocked.
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->pending);
    }
}

bool PackagedUiProvider::OnRequest(std::shared_ptr<CefResourceManager::Request> request) {
    if (request->url().compare(0, urlPrefix_.size(), urlPrefix_) != 0) {
        return false;
    }
    CefRefPtr<CefZipArchive> archive;
    bool waiting = false;
    {
        // The flag is tested and the request queued under one lock. onArchiveLoaded sets the flag
        // and takes the queue under the same lock, so a request either gets into that queue in
        // time or sees the loaded state; none is left behind.
        std::lock_guard lock(state_->mutex);
        if (!state_->loaded) {
            state_->pending.push_back(request);
            waiting = true;
        } else {
            archive = state_->archive;
        }
    }
    if (waiting) {
        // Called after the lock above has ended, because startLoading takes the same mutex, which
        // is not recursive.
        startLoading();
        return true;
    }
    return serveRequest(archive, urlPrefix_, request);
}

void PackagedUiProvider::preload() {
    startLoading();
}

void PackagedUiProvider::startLoading() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->loadingStarted) {
            return;
        }
        // Set under the lock and before posting, so that of several threads arriving together just
        // one posts the load.
        state_->loadingStarted = true;
    }
    // The task gets copies and a weak reference instead of this, since the provider may be
    // destroyed before the task runs.
    std::weak_ptr<State> weak = state_;
    auto prefix = urlPrefix_;
    auto source = source_;
    CefPostTask(TID_FILE, [weak, prefix, source] { loadArchive(weak, prefix, source); });
}

void PackagedUiProvider::loadArchive(std::weak_ptr<State> state, std::string prefix,
                                     ResourceSource source) {
    CefRefPtr<CefZipArchive> archive;
    PackagedResource resource = source ? source() : PackagedResource{};
    if (resource.data == nullptr) {
        LOG_PLAIN(Error) << "Coouldn't find packaged UI! "
                         << "The core library carries no packaged pages.";
    } else if (auto reader = CefStreamReader::CreateForData(resource.data, resource.size);
               !reader) {
        LOG_PLAIN(Error) << "Coouldn't stream packaged UI! "
                         << std::error_code(EINVAL, std::system_category()).message();
    } else {
        archive = std::make_shared<CefZipArchive>();
        // An archive without entries is dropped, so later code has a single test for failure: a
        // null pointer.
        if (archive->Load(reader, "", true) == 0) {
            LOG_PLAIN(Error) << "Couldn't load packaged UI! Archive is empty or not an archive.";
            archive.reset();
        }
    }
    // The result is posted after a failure too; otherwise the queued requests would never be
    // answered.
    CefPostTask(TID_IO, [state, prefix, archive] {
        if (auto living = state.lock()) {
            onArchiveLoaded(living, prefix, archive);
        }
    });
}

void PackagedUiProvider::onArchiveLoaded(const std::shared_ptr<State>& state,
                                         const std::string& prefix,
                                         CefRefPtr<CefZipArchive> archive) {
    std::vector<std::shared_ptr<CefResourceManager::Request>> waiting;
    {
        std::lock_guard lock(state->mutex);
        state->loaded = true;
        state->archive = archive;
        waiting.swap(state->pending);
    }
    // Served from the local copies with the mutex free, so no lock is held while Continue runs
    // code outside this class.
    for (const auto& request : waiting) {
        serveRequest(archive, prefix, request);
    }
}

CefRefPtr<CefZipArchive> PackagedUiProvider::currentArchive() const {
    std::lock_guard lock(state_->mutex);
    return state_->archive;
}

bool PackagedUiProvider::serveRequest(const CefRefPtr<CefZipArchive>& archive,
                                      const std::string& prefix,
                                      const std::shared_ptr<CefResourceManager::Request>& request) {
    // Every path answers the request through Continue and returns true; a null handler stands for
    // a missing archive or entry.
    if (!archive) {
        request->Continue(nullptr);
        return true;
    }
    auto file = archive->GetFile(packagedEntryName(request->url(), prefix));
    if (!file) {
        request->Continue(nullptr);
        return true;
    }
    // The reader reads the entry's memory: the handler keeps the archive.
    struct ArchiveReader final : CefStreamReader {
        // Members are initialised in declaration order, so inner can be made from file, and
        // destroyed in reverse, so the reader goes before the memory it reads.
        ArchiveReader(CefRefPtr<CefZipArchive> a, CefRefPtr<CefZipArchive::File> f)
            : archive(std::move(a)), file(std::move(f)), inner(file->GetStreamReader()) {}
        std::size_t Read(void* p, std::size_t s, std::size_t n) override {
            return inner->Read(p, s, n);
        }
        int Seek(std::int64_t o, int w) override { return inner->Seek(o, w); }
        std::int64_t Tell() override { return inner->Tell(); }
        int Eof() override { return inner->Eof(); }
        CefRefPtr<CefZipArchive> archive;
        CefRefPtr<CefZipArchive::File> file;
        CefRefPtr<CefStreamReader> inner;
    };
    request->Continue(
        std::make_shared<CefStreamResourceHandler>(request->mime_type_resolver()(request->url()),
                                                   std::make_shared<ArchiveReader>(archive, file)));
    return true;
}

std::optional<model::LaunchError> PackagedUiProvider::copyFile(
    const std::string& entryName, const vantor::filesystem::path& target) {
    auto archive = currentArchive();
    // The archive is null both before loading has finished and after it failed. This method
    // neither starts a load nor waits for one, so preload or a request must have come earlier.
    if (!archive) {
        model::LaunchError error(model::LaunchErrors::CANT_COPY_FILE);
        error.setFile(target, fs_);
        error.setName(entryName);
        error.addDetails("UI isn't available yet.");
        return error;
    }
    auto file = archive->GetFile(entryName);
    if (!file) {
        model::LaunchError error(model::LaunchErrors::CANT_ACCESS_FILE);
        error.addDetails(entryName);
        return error;
    }
    auto writer = CefStreamWriter::CreateForFile(target.native());
    if (!writer) {
        std::error_code cause(errno, std::system_category());
        model::LaunchError error(model::LaunchErrors::CANT_ACCESS_FILE);
        error.setFile(target, fs_);
        error.addDetails(cause.message());
        return error;
    }
    std::size_t size = file->GetDataSize();
    // Cleared so that a value found below comes from the write or the close; if neither sets one,
    // EIO is reported.
    errno = 0;
    // An empty entry skips the write, and the target is still created as an empty file.
    std::size_t written = size == 0 ? 0 : writer->Write(file->GetData(), 1, size);
    // The close result counts as well, because buffered bytes may reach the disk only then.
    int closed = writer->Close();
    if (written != size || closed != 0) {
        // A full disk or a failing device: the copy is incomplete.
        std::error_code cause(errno != 0 ? errno : EIO, std::system_category());
        model::LaunchError error(model::LaunchErrors::CANT_COPY_FILE);
        error.setFile(target, fs_);
        error.setName(entryName);
        error.addDetails(cause.message());
        return error;
    }
    return std::nullopt;
}

}  // namespace client
