// Installs a release of many files (a tenth of them LZMA-compressed) from the
// loopback service into an empty folder, then updates it to a release that
// changes 1% of the files. Beside it, `curl --parallel --parallel-max 8`
// fetches the same files and `xargs -P8 sha1sum` hashes the result, and a
// warm scan of the installed folder is timed.
//
//   product_install_bench [FILES] [MEGABYTES]      (default 4000 files, 400 MB)

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/vashel/LocalScan.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/product/ProductInstaller.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/fixtures/lzma_alone/LzmaAloneEncoder.h"

namespace {

namespace fs = std::filesystem;

// Wall time of one call, read from the monotonic clock so that a change of the system time can't
// distort it.
double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Each 64-bit draw fills eight bytes, lowest byte first. The inner bound cuts the last draw short:
// a size of 10 takes two draws and uses two bytes of the second.
std::string randomBytes(std::size_t size, std::mt19937_64& random) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random();
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) {
            bytes[i + b] = static_cast<char>(value >> (8 * b));
        }
    }
    return bytes;
}

// Repeated words and short numbers leave LZMA something to squeeze, unlike randomBytes. The loop
// may overshoot by part of an entry, so the resize cuts the text to the exact size.
std::string compressibleBytes(std::size_t size, std::mt19937_64& random) {
    std::string text;
    while (text.size() < size) {
        text += "entry " + std::to_string(random() % 100000) + (random() % 5 ? " " : "\n");
    }
    text.resize(size);
    return text;
}

struct Release {
    std::string manifest;
    std::vector<std::string> urls;  // one per distinct download, for curl
};

// Publishes the files (name -> content) under the served folder and returns
// the release manifest.
Release publish(const std::vector<std::pair<std::string, std::string>>& files,
                const fs::path& served, const vantor::test::LoopbackService& service) {
    Release release;
    Json::Value manifest;
    Json::Value& entries = manifest["files"];
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, content] = files[i];
        // Served files are named by the hash of their unpacked content. A second release published
        // into the same folder therefore rewrites unchanged files under the same names and adds
        // new names only for changed content.
        const std::string sha1 = vashel::sha1Hex(content);
        Json::Value& downloads = entries[name]["downloads"];
        downloads["raw"]["sha1"] = sha1;
        downloads["raw"]["size"] = Json::UInt64(content.size());
        // Indexes 0, 10, 20 and so on are packed. main picks compressible content by the same i %
        // 10 rule, so the two must change together or LZMA would be fed random bytes.
        if (i % 10 == 0) {
            const std::string packed = testing_support::encodeLzmaAlone(content);
            writeFile(served / (sha1 + ".lzma"), packed);
            downloads["raw"]["url"] = "";
            // This hash and size describe the packed bytes as downloaded, while the raw entry
            // above keeps those of the unpacked content.
            downloads["lzma"]["sha1"] = vashel::sha1Hex(packed);
            downloads["lzma"]["size"] = Json::UInt64(packed.size());
            downloads["lzma"]["url"] = service.httpUrl("/files/" + sha1 + ".lzma");
            release.urls.push_back(downloads["lzma"]["url"].asString());
        } else {
            writeFile(served / sha1, content);
            downloads["raw"]["url"] = service.httpUrl("/files/" + sha1);
            release.urls.push_back(downloads["raw"]["url"].asString());
        }
    }
    release.manifest = Json::writeString(Json::StreamWriterBuilder(), manifest);
    return release;
}

// Passes the downloads to curl through a config file of url and output pairs, as thousands of URLs
// could exceed the length limit of a command line. Outputs are named by index, so no two downloads
// share a file.
double runCurl(const std::vector<std::string>& urls, const fs::path& folder) {
    fs::create_directories(folder);
    // The config lies beside the download folder, not in it, so that runSha1sum hashes only the
    // downloads.
    const fs::path config = folder.parent_path() / "curl.config";
    {
        // The inner scope closes the stream, which flushes the config to disk before curl starts
        // to read it.
        std::ofstream out(config);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            out << "url = \"" << urls[i] << "\"\noutput = \""
                << (folder / std::to_string(i)).string() << "\"\n";
        }
    }
    const std::string command =
        "curl --silent --show-error --fail --parallel --parallel-max 8 "
        "--config " +
        config.string();
    int status = 0;
    const double seconds = secondsOf([&] { status = std::system(command.c_str()); });
    // A time can't be negative, so -1 marks a failed run, and main tests for it at the end.
    return status == 0 ? seconds : -1;
}

// Names are NUL-separated and hashed in batches of 64 by up to eight processes; 4000 files make 63
// batches. The shell reports the status of xargs, which is non-zero when a sha1sum fails.
double runSha1sum(const fs::path& folder) {
    const std::string command =
        "find " + folder.string() + " -type f -print0 | xargs -0 -P8 -n 64 sha1sum > /dev/null";
    int status = 0;
    const double seconds = secondsOf([&] { status = std::system(command.c_str()); });
    return status == 0 ? seconds : -1;
}

// Runs one installation or update under root. Success is read afterwards from the stored game
// instances: the first error of the product's instance is printed and makes the result false.
bool install(const std::string& manifest, const std::string& version, model::DownloadIntent intent,
             const fs::path& root, const std::shared_ptr<vantor::net::NetQueue>& queue) {
    auto& filesystem = vantor::filesystem::default_filesystem();
    product::ProductInstaller installer(
        intent, "quellmar", "quellmar", vashel::parse_release(manifest), version, "release",
        &filesystem, vantor::filesystem::path::from_native((root / "library").string()),
        vantor::filesystem::path::from_native((root / "staging").string()), queue);
    installer.run();
    ModelDataStore<model::GameInstances>::Accessor instances;
    for (const auto& instance : instances.read().instances) {
        if (instance.productId == std::string("quellmar") && !instance.errors.empty()) {
            std::fprintf(stderr, "%s\n", instance.errors.front().toString().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 4000;
    const std::uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 400;
    // mkdtemp overwrites the X's in this string's own buffer, so root may be taken from it only
    // after the call.
    std::string pattern = (fs::temp_directory_path() / "product-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || !vantor::net::initNetworking()) {
        std::perror("set-up");
        return 1;
    }
    const fs::path root = pattern;
    vantor::test::LoopbackService service;
    service.serveDirectory("/files", root / "served");

    // The fixed seed gives the same file contents on each run with the same arguments, which keeps
    // timings comparable.
    std::mt19937_64 random(7);
    // The total is split evenly and rounded down: 400 MB is 419430400 bytes, which over 4000 files
    // gives 104857 bytes each.
    const std::size_t size = static_cast<std::size_t>((megabytes << 20) / count);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < count; ++i) {
        const std::string name = "data/" + std::to_string(i % 40) + "/file" + std::to_string(i);
        files.emplace_back(
            name, i % 10 == 0 ? compressibleBytes(size, random) : randomBytes(size, random));
    }
    const Release first = publish(files, root / "served", service);
    auto changed = files;
    // Names and sizes stay the same and only content changes. With 4000 files this touches 40, at
    // indexes 0, 100, 200 and so on, all within the tenth that publish packs.
    for (std::size_t i = 0; i < changed.size(); i += 100) {
        changed[i].second = randomBytes(size, random);
    }
    // Both releases are on disk before any timing starts, so making and packing the files isn't
    // measured.
    const Release second = publish(changed, root / "served", service);

    // The installer's step lines, with the time since the bench started.
    const auto benchStart = std::chrono::steady_clock::now();
    logging::setupCustomLog([benchStart](std::string_view line) {
        for (const char* step : {"Preparing work", "Performing downloads", "Installing",
                                 "Removing staging directory"}) {
            if (line.find(step) != std::string_view::npos) {
                const double at =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart)
                        .count();
                std::printf("  %8.3f s  %s\n", at, step);
            }
        }
    });
    auto queue = vantor::net::NetQueue::create();
    bool ok = true;
    // The order of the steps matters: the update needs the folder this installation leaves, and
    // sha1sum reads what curl fetched.
    const double freshInstall = secondsOf(
        [&] { ok = install(first.manifest, "1", model::DownloadIntent::Install, root, queue); });
    const double curl = runCurl(first.urls, root / "curl");
    const double sha1sum = runSha1sum(root / "curl");
    const double update = secondsOf([&] {
        // After a failed first installation the update is skipped, so its printed time is then
        // close to zero and the exit code is 1.
        ok = ok && install(second.manifest, "2", model::DownloadIntent::Update, root, queue);
    });
    // Runs after the update, so it reads the folder as the second release left it, with the cache
    // path beside the folder.
    double warmScan = secondsOf([&] {
        std::error_code ec;
        vashel::scan_local_files(
            vantor::filesystem::default_filesystem(),
            vantor::filesystem::path::from_native((root / "library/quellmar").string()),
            vantor::filesystem::path::from_native((root / "library/quellmar.sha1").string()), ec);
    });

    std::printf("files: %d, %llu MB, a tenth LZMA\n", count,
                static_cast<unsigned long long>(megabytes));
    std::printf("fresh install:                      %8.3f s\n", freshInstall);
    std::printf("curl --parallel-max 8 fetch:        %8.3f s\n", curl);
    std::printf("xargs -P8 sha1sum over the result:  %8.3f s\n", sha1sum);
    // Fetching and hashing are timed one after the other, so their sum is the reference: 3 s
    // against 1.2 s + 0.8 s prints 1.50x.
    std::printf("install / (curl + sha1sum): %6.2fx (aim: at most 1.5x)\n",
                freshInstall / (curl + sha1sum));
    std::printf("update of 1%% of the files:          %8.3f s\n", update);
    std::printf("warm scan of the folder:            %8.3f s\n", warmScan);
    std::printf("update / warm scan:         %6.2fx (aim: at most 3x)\n", update / warmScan);

    logging::setupCustomLog({});
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing, and the exit code doesn't
    // depend on it.
    fs::remove_all(root, ec);
    if (!ok || curl < 0 || sha1sum < 0) {
        std::fprintf(stderr, "an installation, curl or sha1sum failed\n");
        return 1;
    }
    return 0;
}
