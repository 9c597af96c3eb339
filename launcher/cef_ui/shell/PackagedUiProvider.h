#pragma once
// Serves the packaged pages under an address prefix ("vantor://"): the
// address "vantor://launcher/index.html" is the archive entry
// "launcher/index.html". The archive is loaded once, on the file thread, at
// the first request; requests that come meanwhile wait and are answered in
// arrival order.
//
// Threads: OnRequest comes on the IO thread (the resource manager that owns
// the provider destroys it there); copyFile, preload and the destructor may
// run on any thread (the shared state has its own lock). Owned by its
// resource manager, or by whoever created it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/cef_ui/layer/CefResourceManager.h"
#include "launcher/cef_ui/layer/CefZipArchive.h"
#include "launcher/cef_ui/pages/PackagedResource.h"
#include "launcher/core/model/LaunchError.h"

namespace client {

class UIProvider : public CefResourceManager::Provider {
public:
    // Writes one archive entry to the target file; no error on success.
    virtual std::optional<model::LaunchError> copyFile(const std::string& entryName,
                                                       const vantor::filesystem::path& target) = 0;
};

class PackagedUiProvider final : public UIProvider {
public:
    using ResourceSource = std::function<PackagedResource()>;

    static std::unique_ptr<PackagedUiProvider> create(const std::string& urlPrefix,
                                                      vantor::filesystem::base_filesystem& fs);
    // The same over another archive (tests).
    static std::unique_ptr<PackagedUiProvider> create(const std::string& urlPrefix,
                                                      vantor::filesystem::base_filesystem& fs,
                                                      ResourceSource source);
    ~PackagedUiProvider() override;

    bool OnRequest(std::shared_ptr<CefResourceManager::Request> request) override;
    std::optional<model::LaunchError> copyFile(const std::string& entryName,
                                               const vantor::filesystem::path& target) override;

    // Starts loading now, without a request (for a provider that serves only
    // copyFile). Any thread; does nothing once loading started.
    void preload();

    const std::string& urlPrefix() const { return urlPrefix_; }

private:
    // What the load tasks share with the provider. The tasks hold it weakly:
    // once the provider is gone, a finished load is dropped.
    struct State {
        std::mutex mutex;
        bool loadingStarted = false;
        bool loaded = false;
        std::vector<std::shared_ptr<CefResourceManager::Request>> pending;
        CefRefPtr<CefZipArchive> archive;
    };

    PackagedUiProvider(std::string urlPrefix, vantor::filesystem::base_filesystem& fs,
                       ResourceSource source);

    void startLoading();
    // File thread: reads the archive; touches no provider state.
    static void loadArchive(std::weak_ptr<State> state, std::string prefix, ResourceSource source);
    // IO thread.
    static void onArchiveLoaded(const std::shared_ptr<State>& state, const std::string& prefix,
                                CefRefPtr<CefZipArchive> archive);
    static bool serveRequest(const CefRefPtr<CefZipArchive>& archive, const std::string& prefix,
                             const std::shared_ptr<CefResourceManager::Request>& request);
    CefRefPtr<CefZipArchive> currentArchive() const;

    vantor::filesystem::base_filesystem& fs_;
    std::string urlPrefix_;
    ResourceSource source_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The entry a request address names: the part after the prefix, cut before
// its first "?" or "#".
std::string packagedEntryName(const std::string& url, const std::string& prefix);

}  // namespace client
