#pragma once
// Keeps the known versions of the Java game in the game-versions store: the
// versions launch configurations name, the version files installed under the
// work directory and the metadata service's version manifest; fetches single
// version files on demand, stores them and resolves "latest-<type>" aliases.
//
// Threads: constructed on the controller's thread; getVersion and
// ensureParentVersions from any thread. Success callbacks run while the
// calling thread holds the game-versions store's write access, either before
// the call returns or on the net queue's worker thread after a download.
// Ownership: the manager references the filesystem and the net queue, which
// must outlive it; requests still pending when it is destroyed call nothing.

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/core/model/GameVersions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantor::net {
class NetRequest;
}

namespace controller {

struct GameVersionManagerSettings {
    // HTTPS address whose path ends in the segment /tv.
    std::string metadataBaseUrl = "https://meta.vantor.net/tv";
};

class GameVersionManager {
public:
    using VersionCallback = std::function<void(const model::tarvelund_java::GameVersionInfo&)>;
    using ErrorCallback = std::function<void(const std::string&)>;

    GameVersionManager(vantor::filesystem::base_filesystem& filesystem,
                       vantor::filesystem::path workDirectory, vantor::net::NetQueue& netQueue,
                       GameVersionManagerSettings settings = {});
    ~GameVersionManager();
    GameVersionManager(const GameVersionManager&) = delete;
    GameVersionManager& operator=(const GameVersionManager&) = delete;

    // id is a version id or "latest-" followed by a release type. At most one
    // callback is called, once. Errors: "No such version", "Version has no URL",
    // "Failed to get game version manifest", "Downloaded invalid manifest".
    void getVersion(const std::string& id, VersionCallback onSuccess, ErrorCallback onError);

    // Makes every version on the "inheritsFrom" chain present, then onDone; the
    // first failure goes to onError, a cycle as "start.warning.circular_dependency".
    void ensureParentVersions(const model::tarvelund_java::GameVersion& version,
                              std::function<void()> onDone, ErrorCallback onError);

    void saveVersionJson(const std::string& text, const std::string& id);

    // The folder name before the file name of a manifest entry's url.
    static std::string remoteHash(const std::optional<std::string>& url);

    vantor::filesystem::path versionFilePath(const std::string& id) const;

private:
    struct Lifetime;

    void registerConfiguredVersions();
    void scanLocalVersions();
    void fetchVersionManifest();
    bool onAvailableVersions(vantor::net::NetRequest& request, const std::string& body);
    bool onVersionManifest(vantor::net::NetRequest& request, const std::string& body,
                           const std::string& id, const VersionCallback& onSuccess,
                           const ErrorCallback& onError);
    void ensureParentVersionsFrom(const model::tarvelund_java::GameVersion& version,
                                  std::shared_ptr<std::vector<std::string>> visited,
                                  std::function<void()> onDone, ErrorCallback onError);

    vantor::filesystem::path workDirectory_;
    vantor::filesystem::base_filesystem& filesystem_;
    vantor::net::NetQueue& netQueue_;
    GameVersionManagerSettings settings_;
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace controller
