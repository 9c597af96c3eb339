// Times a component-folder scan cold (no SHA-1 cache), warm (cache in place)
// and the system's sha1sum over the same files, in one run:
//
//   sha1_scan_bench [file-count] [total-megabytes]
//
// The tree is made in a fresh temporary folder and removed at the end.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/LocalScan.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files of varied sizes around the mean, in 40 sub-folders.
std::vector<std::string> makeTree(const std::filesystem::path& root, int count,
                                  std::uint64_t totalBytes) {
    std::mt19937_64 random(7);
    const std::uint64_t mean = totalBytes / static_cast<std::uint64_t>(count);
    std::vector<std::string> files;
    std::string block(1 << 20, '\0');
    for (char& c : block) {
        c = static_cast<char>(random());
    }
    for (int i = 0; i < count; ++i) {
        const auto folder = root / ("d" + std::to_string(i % 40));
        std::filesystem::create_directories(folder);
        const auto file = folder / ("f" + std::to_string(i) + ".bin");
        std::uint64_t size = mean / 2 + random() % (mean + 1);
        std::ofstream out(file, std::ios::binary);
        const std::size_t offset = static_cast<std::size_t>(random() % 4096);
        while (size > 0) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size() - offset));
            out.write(block.data() + offset, static_cast<std::streamsize>(piece));
            size -= piece;
        }
        files.push_back(file.string());
    }
    return files;
}

bool runSha1sum(const std::vector<std::string>& files) {
    std::vector<char*> argv;
    std::string program = "sha1sum";
    argv.push_back(program.data());
    for (const std::string& file : files) {
        argv.push_back(const_cast<char*>(file.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "sha1sum", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 4000;
    const std::uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 400;
    std::string pattern = (std::filesystem::temp_directory_path() / "sha1-scan-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path root = pattern;
    const auto files = makeTree(root / "component", count, megabytes << 20);

    auto& fs = vantor::filesystem::default_filesystem();
    const auto folder = vantor::filesystem::path::from_native((root / "component").string());
    const auto cache = vantor::filesystem::path::from_native((root / "component.sha1").string());
    std::size_t hashed = 0;
    bool valid = true;
    auto scan = [&] {
        std::error_code ec;
        const vashel::release tree = vashel::scan_local_files(fs, folder, cache, ec);
        hashed = tree.files.size();
        valid = valid && tree.valid;
    };
    bool sha1sumOk = true;
    // Read everything once so that no run pays for the first disk read alone.
    runSha1sum(files);
    const double cold = secondsOf(scan);
    const double warm = secondsOf(scan);
    const double external = secondsOf([&] { sha1sumOk = runSha1sum(files); });

    std::printf("files: %zu of %d, %llu MB\n", hashed, count,
                static_cast<unsigned long long>(megabytes));
    std::printf("cold scan (8 workers, no cache): %8.3f s\n", cold);
    std::printf("warm scan (cache in place):      %8.3f s\n", warm);
    std::printf("sha1sum over the same files:     %8.3f s\n", external);
    std::printf("sha1sum / cold scan: %6.2fx (aim: at least 3x)\n", external / cold);
    std::printf("cold / warm scan:    %6.2fx (aim: at least 20x)\n", cold / warm);

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!valid || !sha1sumOk || hashed != files.size()) {
        std::fprintf(stderr, "the scan or sha1sum failed\n");
        return 1;
    }
    return 0;
}
