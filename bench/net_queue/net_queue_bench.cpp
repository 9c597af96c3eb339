// Downloads the same files from the loopback service through the net queue and
// through `curl --parallel --parallel-max 6`, and prints both times and their
// ratio. Both write every file to disk, unless --discard drops the bodies on
// both sides, which leaves the disk out of the comparison.
//
//   net_queue_bench [--files N] [--mib M] [--rounds R] [--https] [--discard]

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vantor::net::NetHandler;
using vantor::net::NetQueue;
using vantor::net::NetRequest;

struct Options {
    int files = 64;
    int mebibytes = 4;
    int rounds = 5;
    bool https = false;
    bool discard = false;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (argument == "--files") {
            options.files = std::max(1, next());
        } else if (argument == "--mib") {
            options.mebibytes = std::max(1, next());
        } else if (argument == "--rounds") {
            options.rounds = std::max(1, next());
        } else if (argument == "--https") {
            options.https = true;
        } else if (argument == "--discard") {
            options.discard = true;
        } else {
            std::cerr << "usage: net_queue_bench [--files N] [--mib M] [--rounds R] [--https] "
                         "[--discard]\n";
            std::exit(2);
        }
    }
    return options;
}

// Streams the body into one file, as a download of game files does.
class FileWritingHandler : public NetHandler {
public:
    explicit FileWritingHandler(const std::filesystem::path& file)
        : file_(std::fopen(file.c_str(), "wb")) {}
    ~FileWritingHandler() override {
        if (file_) {
            std::fclose(file_);
        }
    }

    int write(NetRequest&, const char* data, std::size_t count) override {
        return file_ && std::fwrite(data, 1, count, file_) == count ? 0 : 1;
    }

    FinishAction finished(NetRequest& request) override {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        return NetHandler::finished(request);
    }

private:
    std::FILE* file_;
};

std::string randomBytes(std::size_t size, std::mt19937_64& random) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

double seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

std::filesystem::path outputOf(const std::filesystem::path& folder, std::size_t index,
                               bool discard) {
    return discard ? std::filesystem::path("/dev/null") : folder / (std::to_string(index) + ".bin");
}

bool allComplete(const std::filesystem::path& folder, int files, std::uintmax_t size,
                 bool discard) {
    if (discard) {
        return true;
    }
    for (int i = 0; i < files; ++i) {
        std::error_code error;
        if (std::filesystem::file_size(folder / (std::to_string(i) + ".bin"), error) != size ||
            error) {
            return false;
        }
    }
    return true;
}

double runQueue(const std::vector<std::string>& urls, const std::filesystem::path& folder,
                const std::string& caBundle, bool discard) {
    std::filesystem::create_directories(folder);
    vantor::net::NetQueueSettings settings;
    settings.caBundlePath = caBundle;
    NetQueue queue(settings);
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    auto start = Clock::now();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        auto request = std::make_shared<NetRequest>(urls[i]);
        request->setHandler(std::make_shared<FileWritingHandler>(outputOf(folder, i, discard)));
        done.push_back(request->getFuture());
        requests.push_back(request);
        queue.enqueue(request);
    }
    for (auto& future : done) {
        future.wait();
    }
    auto elapsed = Clock::now() - start;
    for (const auto& request : requests) {
        if (request->result.state != NetRequest::State::Succeeded) {
            std::cerr << "queue download failed: " << request->url << " "
                      << request->result.errorText << "\n";
            return -1;
        }
    }
    return seconds(elapsed);
}

double runCurl(const std::vector<std::string>& urls, const std::filesystem::path& folder,
               const std::string& caBundle, bool discard) {
    std::filesystem::create_directories(folder);
    std::filesystem::path config = folder / "curl.config";
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            out << "url = \"" << urls[i] << "\"\n";
            out << "output = \"" << outputOf(folder, i, discard).string() << "\"\n";
        }
    }
    std::vector<std::string> arguments = {"curl",   "--silent",   "--show-error",
                                          "--fail", "--parallel", "--parallel-max",
                                          "6",      "--config",   config.string()};
    if (!caBundle.empty()) {
        arguments.push_back("--cacert");
        arguments.push_back(caBundle);
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        std::cerr << "cannot start curl\n";
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto elapsed = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "curl failed with status " << status << "\n";
        return -1;
    }
    return seconds(elapsed);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (!vantor::net::initNetworking()) {
        std::cerr << "networking could not be started\n";
        return 1;
    }
    vantor::test::LoopbackOptions serviceOptions;
    serviceOptions.keepAliveSeconds = 5;
    vantor::test::LoopbackService service(serviceOptions);
    std::mt19937_64 random(20261219);
    std::size_t size = static_cast<std::size_t>(options.mebibytes) << 20;
    std::vector<std::string> urls;
    for (int i = 0; i < options.files; ++i) {
        std::string path = "/files/" + std::to_string(i) + ".bin";
        service.serveBytes(path, randomBytes(size, random));
        urls.push_back(options.https ? service.httpsUrl(path) : service.httpUrl(path));
    }
    std::string caBundle = options.https ? service.caBundlePath() : std::string();
    std::filesystem::path scratch = service.scratchFolder();

    std::cout << options.files << " files of " << options.mebibytes << " MiB over "
              << (options.https ? "HTTPS" : "HTTP") << ", " << options.rounds << " rounds\n";
    std::vector<double> queueTimes;
    std::vector<double> curlTimes;
    for (int round = 0; round < options.rounds; ++round) {
        auto queueFolder = scratch / ("queue" + std::to_string(round));
        auto curlFolder = scratch / ("curl" + std::to_string(round));
        // Alternating which goes first keeps the disk's write-back out of the comparison.
        double queueTime = 0;
        double curlTime = 0;
        if (round % 2 == 0) {
            queueTime = runQueue(urls, queueFolder, caBundle, options.discard);
            curlTime = runCurl(urls, curlFolder, caBundle, options.discard);
        } else {
            curlTime = runCurl(urls, curlFolder, caBundle, options.discard);
            queueTime = runQueue(urls, queueFolder, caBundle, options.discard);
        }
        if (queueTime < 0 || curlTime < 0 ||
            !allComplete(queueFolder, options.files, size, options.discard) ||
            !allComplete(curlFolder, options.files, size, options.discard)) {
            std::cerr << "a download did not complete\n";
            return 1;
        }
        std::filesystem::remove_all(queueFolder);
        std::filesystem::remove_all(curlFolder);
        std::printf("round %d: queue %.3f s, curl %.3f s, ratio %.3f\n", round + 1, queueTime,
                    curlTime, queueTime / curlTime);
        queueTimes.push_back(queueTime);
        curlTimes.push_back(curlTime);
    }
    std::sort(queueTimes.begin(), queueTimes.end());
    std::sort(curlTimes.begin(), curlTimes.end());
    double queueMedian = queueTimes[queueTimes.size() / 2];
    double curlMedian = curlTimes[curlTimes.size() / 2];
    std::printf("median: queue %.3f s, curl %.3f s, ratio %.3f (aim: at most 1.25)\n", queueMedian,
                curlMedian, queueMedian / curlMedian);
    return 0;
}
