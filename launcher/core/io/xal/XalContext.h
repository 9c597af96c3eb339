#pragma once
// The launcher's side of XAL: owns XAL's task queue and the "Xal-queue-worker"
// thread that pumps it, initialises XAL, and answers XAL's platform hooks:
// storage in one file per key in the context folder, sign-in pages in a
// browser window of the shell, and HTTP calls through a net queue of its own.
// Its destructor cleans XAL up and stops the worker.
//
//   auto context = std::make_shared<io::XalContext>(fs, workDir, webViewFactory, clearCookies);
//   XalTryAddDefaultUserSilentlyAsync(0, &block);   // block.queue = context->queue()
//
// Threads: construct and destroy on any thread (the destructor on the worker
// itself, from inside a XAL completion, is allowed too). The storage, page and
// cleanup hooks run on the worker; the HTTP answers on the net queue's worker.
// Always held by a shared pointer; an open sign-in window holds it as well.
// The filesystem is not owned and must outlive the context.

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/io/xal/XalSettings.h"
#include "launcher/core/io/xal/XalWebView.h"
#include "launcher/core/io/xal/platform/Xal.h"

namespace io {

using XalWebViewFactory = std::function<std::shared_ptr<client::XalWebView>(const std::string&)>;

class XalContext : public std::enable_shared_from_this<XalContext> {
public:
    XalContext(vantor::filesystem::base_filesystem& filesystem,
               vantor::filesystem::path contextFolder, XalWebViewFactory webViewFactory,
               std::function<void()> clearCookies, XalSettings settings = {});
    ~XalContext();
    XalContext(const XalContext&) = delete;
    XalContext& operator=(const XalContext&) = delete;

    XTaskQueueHandle queue() const { return taskQueue; }

    // Forgets the window of a sign-in page once its operation has completed.
    void removeWebView(XalPlatformOperation operation);

    // XAL's hooks; the context is passed as their context.
    static void onStorageWrite(void* context, std::uint32_t userIdentifier,
                               XalPlatformOperation operation, const char* key,
                               std::size_t dataSize, const void* data);
    static void onStorageRead(void* context, std::uint32_t userIdentifier,
                              XalPlatformOperation operation, const char* key);
    static void onStorageClear(void* context, std::uint32_t userIdentifier,
                               XalPlatformOperation operation, const char* key);
    static void onShowUrl(void* context, std::uint32_t userIdentifier,
                          XalPlatformOperation operation, const char* startUrl,
                          const char* finalUrl, XalShowUrlType showUrlType);
    // Sends the call on the context's net queue and returns at once.
    static void performHttpCall(HCCallHandle call, XAsyncBlock* asyncBlock, void* context,
                                HCPerformEnv env);

    // What the worker and the cleanup share; outlives the context when the
    // context is destroyed on the worker itself.
    struct CleanupState;

private:
    void _showUrl(XalPlatformOperation operation, const std::string& startUrl,
                  const std::string& finalUrl);
    // The storage file of a key, or none for a key that would leave the folder.
    bool storagePath(const char* key, vantor::filesystem::path& out) const;
    bool writeStorageFile(const vantor::filesystem::path& target, const void* data,
                          std::size_t size);

    std::shared_ptr<vantor::net::NetQueue> netQueue;
    vantor::filesystem::base_filesystem& filesystem;
    vantor::filesystem::path contextFolder;
    XalWebViewFactory webViewFactory;
    std::function<void()> clearCookies;
    XTaskQueueHandle taskQueue = nullptr;
    std::shared_ptr<CleanupState> cleanup;
    std::thread worker;
    std::mutex webViewsLock;
    std::list<std::pair<XalPlatformOperation, std::shared_ptr<client::XalWebView>>> webViews;
};

}  // namespace io
