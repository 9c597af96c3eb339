// Installs a Java game version (asset objects and libraries, about 200 MB by
// default) from a loopback content service with the real client starter,
// then times a second launch of the installed version, from the start of
// its preparation (every file tested by size and SHA-1) up to the created
// process, beside `find ... | xargs -0 -P8 sha1sum` over the same files:
//
//   client_start_bench [asset-count] [library-count] [total-megabytes]
//
// Everything lives in a fresh temporary folder, removed at the end.

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/game/controller/TarvelundInstance.h"
#include "launcher/core/game/launch/VersionFileReaders.h"
#include "launcher/core/game/starter/JavaClientStarter.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

namespace {

namespace fs = vantor::filesystem;
using namespace tarvelund_java;
using Clock = std::chrono::steady_clock;

// Gives the starter a work folder and nothing else: no runtime path and no shared net queue. The
// queue's settings reach the starter through launch() instead.
class BenchHost : public LauncherHost {
public:
    explicit BenchHost(fs::path work) : work_(std::move(work)) {}
    fs::path workDirectory() const override { return work_; }
    std::optional<fs::path> javaRuntimePath() const override { return std::nullopt; }
    std::shared_ptr<vantor::net::NetQueue> netQueue() const override { return nullptr; }
    void closeMainWindow() override {}

private:
    fs::path work_;
};

// The launch's callbacks as far as the starter uses them: readiness starts
// the start sequence, errors are printed.
class BenchCallbacks : public GameCallbacks {
public:
    // Any report counts as a failed launch, even one with an empty list, and wakes the waiting
    // main thread.
    void reportLaunchErrors(const std::vector<model::LaunchError>& errors) override {
        for (const auto& error : errors) {
            std::fprintf(stderr, "launch error: %s\n", error.toString().c_str());
        }
        std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }
    bool monitorProcess(std::shared_ptr<Process>, ClosedFunction) override { return false; }
    void SetLogConsumer(std::shared_ptr<LogConsumer>) override {}
    void clearLogConsumer() override {}
    void addLogEntry(LogEntry) override {}
    void enableLog4jParsing() override {}
    void addTempFolder(fs::path) override {}
    void onGameReady() override {
        std::lock_guard lock(mutex_);
        ready_ = true;
        changed_.notify_all();
    }

    // Ready (true) or failed (false).
    bool waitForReady() {
        std::unique_lock lock(mutex_);
        // The flags stay set, so a callback that arrives before the wait begins is not lost. There
        // is no time limit: the wait ends only when one of the two callbacks has come.
        changed_.wait(lock, [this] { return ready_ || failed_; });
        return ready_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool failed_ = false;
};

// Fills whole groups of 8 bytes and leaves a remainder at zero: of 20 bytes, 16 are random and the
// last 4 are zero.
std::string randomBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// The texts of the index and the jar are kept whole because makeInstance takes their sizes and
// digests from them.
struct Content {
    std::vector<GameLibrary> libraries;
    std::string indexText;
    std::string jar;
};

// Creates the files, serves them and returns their descriptions. Half of totalBytes goes to the
// assets and half to the libraries; the jar comes on top. Both counts are divisors and must be
// above zero. With the defaults, 209715200 bytes give 52428 per asset on average and 2097152 per
// library.
Content publish(vantor::test::LoopbackService& service, int assets, int libraries,
                std::uint64_t totalBytes) {
    // The fixed seed makes every run create the same bytes, so timings of different runs compare
    // the same files.
    std::mt19937_64 random(11);
    Content content;
    const std::uint64_t assetBytes = totalBytes / 2 / static_cast<std::uint64_t>(assets);
    const std::uint64_t libraryBytes = totalBytes / 2 / static_cast<std::uint64_t>(libraries);
    std::string objects;
    for (int i = 0; i < assets; ++i) {
        // Sizes spread evenly from half the average to one and a half times it: for 52428, from
        // 26214 to 78642 bytes.
        const std::string bytes = randomBytes(random, assetBytes / 2 + random() % (assetBytes + 1));
        const std::string hash = vashel::sha1Hex(bytes);
        service.serveBytes("/objects/" + hash.substr(0, 2) + "/" + hash, bytes);
        // Each entry but the first gets a comma before it, which keeps the index valid JSON.
        objects += std::string(objects.empty() ? "" : ",") + "\"a/" + std::to_string(i) +
                   ".bin\": {\"hash\": \"" + hash +
                   "\", \"size\": " + std::to_string(bytes.size()) + "}";
    }
    content.indexText = "{\"objects\": {" + objects + "}}";
    service.serveBytes("/indexes/bench.json", content.indexText);
    for (int i = 0; i < libraries; ++i) {
        const std::string bytes = randomBytes(random, libraryBytes);
        const std::string coordinates = "bench.lib:l" + std::to_string(i) + ":1.0";
        // One path serves both as the library's place on disk and as its address on the service,
        // so the two cannot drift apart.
        const fs::path path = GameLibrary::toPath(coordinates, "");
        service.serveBytes("/libraries/" + path.generic_string(), bytes);
        content.libraries.emplace_back(path, false, std::vector<std::string>{}, bytes.size(),
                                       vashel::sha1Hex(bytes),
                                       service.httpsUrl("/libraries/" + path.generic_string()));
    }
    content.jar = randomBytes(random, 4 << 20);
    service.serveBytes("/client.jar", content.jar);
    return content;
}

// Builds a new instance for each launch, so a repeated launch inherits nothing from an earlier one
// except the files in the work folder. Every size and SHA-1 is computed from the published bytes
// themselves.
std::shared_ptr<TarvelundInstance> makeInstance(const vantor::test::LoopbackService& service,
                                                const Content& content, const fs::path& work) {
    auto instance = std::make_shared<TarvelundInstance>();
    instance->workDirectory = work;
    instance->gameDirectory = work;
    instance->versionId = "bench";
    instance->libraries = content.libraries;
    instance->gameJar =
        std::make_shared<GameJar>("bench", fs::path("bench/bench.jar"), content.jar.size(),
                                  service.httpsUrl("/client.jar"), vashel::sha1Hex(content.jar));
    instance->assetIndex = std::make_shared<AssetIndex>("bench", content.indexText.size(),
                                                        vashel::sha1Hex(content.indexText),
                                                        service.httpsUrl("/indexes/bench.json"));
    instance->javaPath = fs::path::from_native(BENCH_JAVA_RUNTIME);
    instance->mainClass = "Bench";
    instance->jvmArguments = {"-cp", "${classpath}"};
    return instance;
}

// One launch up to the created process; the seconds it took, or a negative
// number when it failed.
double launch(const vantor::test::LoopbackService& service, const Content& content,
              const fs::path& work) {
    // Starts from the starter's default settings and changes only the certificate bundle and the
    // asset address, which must point to the loopback service.
    auto settings = defaultClientStarterSettings();
    settings.netQueue.caBundlePath = service.caBundlePath();
    settings.assetObjectsBase = service.httpsUrl("/objects/");
    auto instance = makeInstance(service, content, work);
    auto callbacks = std::make_shared<BenchCallbacks>();
    // The clock starts after the instance is built, so hashing the jar and the index for their
    // descriptions is not counted as launch time.
    const auto start = Clock::now();
    auto starter = std::make_shared<JavaClientStarter>(
        std::make_shared<BenchHost>(work), instance, callbacks, fs::default_filesystem(), settings);
    instance->clientStarter = starter;
    starter->Prepare();
    if (!callbacks->waitForReady()) {
        return -1;
    }
    const auto started = starter->Start().get();
    // Read as soon as the start has been answered, before the starter is released, so that the
    // clean-up stays out of the figure.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    instance->clientStarter.reset();
    return started.second ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int assets = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int libraries = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::uint64_t megabytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200;
    if (!vantor::net::initNetworking()) {
        std::fprintf(stderr, "networking did not start\n");
        return 1;
    }
    // mkdtemp writes the chosen name over the six X characters, so it needs a modifiable string,
    // which afterwards holds the folder's real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "client-start-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path root = pattern;
    const fs::path work = fs::path::from_native(root.string());

    int status = 0;
    {
        // Lives only in this inner block, so the service is gone before the folder is removed.
        vantor::test::LoopbackService service;
        const Content content = publish(service, assets, libraries, megabytes << 20);
        const double install = launch(service, content, work);
        // The count after the first launch is the mark for the later ones: if it has not grown,
        // they worked from the installed files alone.
        const std::size_t requestsAfterInstall = service.requests().size();
        double second = launch(service, content, work);
        // The best of three, like the hashing below.
        for (int i = 0; i < 2 && second >= 0; ++i) {
            const double again = launch(service, content, work);
            // A failed repeat replaces the best time with its negative value, which ends the loop
            // and makes the exit code 1.
            second = again < 0 ? again : std::min(second, again);
        }
        const bool noRequests = service.requests().size() == requestsAfterInstall;

        // The quotes keep a temporary path with spaces in one piece, and -print0 with -0 does the
        // same for the file names found. The digests are thrown away because only the time
        // matters.
        const std::string command = "find '" + root.string() + "/libraries' '" + root.string() +
                                    "/assets/objects' '" + root.string() +
                                    "/versions' -type f -print0 | xargs -0 -P8 sha1sum > /dev/null";
        // Starts far above any real time, so the first measurement replaces it.
        double hashing = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            // A failed command marks the whole run as failed, but the remaining rounds and the
            // report still follow.
            if (std::system(command.c_str()) != 0) {
                status = 1;
            }
            hashing =
                std::min(hashing, std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::printf("files: %d asset objects, %d libraries, client jar; %llu MB\n", assets,
                    libraries, static_cast<unsigned long long>(megabytes));
        std::printf("first launch (install from the loopback service): %8.3f s\n", install);
        std::printf("second launch (check every file, create process):  %8.3f s\n", second);
        std::printf("find | xargs -0 -P8 sha1sum over the same files:   %8.3f s\n", hashing);
        std::printf("second launch / hashing: %6.2fx (aim: at most 1.3x)\n", second / hashing);
        std::printf("second launch sent no request: %s\n", noRequests ? "yes" : "no");
        // The exit code covers failed launches and unexpected requests. A ratio above the aim is
        // only printed: 0.75 s against 0.50 s shows 1.50x and still ends with 0.
        if (install < 0 || second < 0 || !noRequests) {
            status = 1;
        }
    }
    std::error_code ec;
    // Errors of the removal go into ec and are ignored, so they do not change the result.
    std::filesystem::remove_all(root, ec);
    return status;
}
