// Times a component-folder scan cold (no SHA-1 cache) and warm (cache in
// place) beside what bounds them, over the same tree with a warm page cache:
// a bare readdir + fstatat walk (the least a warm scan must do), `sha1sum`,
// `xargs -0 -P8 sha1sum`, and the hashing limit: the time eight threads, as
// many as the scan hashes with, take to hash the tree's bytes from memory in
// the same round, so the limit is what this machine's load left those threads
// then rather than eight times one idle core's rate (printed beside it).
// Several rounds with the order rotated. Each comparison is the median of the
// rounds' own ratios, as the load moves both sides of a round together; the
// medians of the times and the cores each cold scan kept busy are printed too.
//
//   sha1_scan_bench [file-count [total-megabytes]] [--rounds R]
//
// Without a file count it runs 4,000 and 16,000 files of 400 MB in all. Each
// tree is made in a fresh temporary folder and removed at the end.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/LocalScan.h"
#include "common/src/vashel/Sha1.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Tree {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Files of varied sizes around the mean, in 40 sub-folders.
Tree makeTree(const std::filesystem::path& root, int count, std::uint64_t totalBytes) {
    std::mt19937_64 random(7);
    const std::uint64_t mean = totalBytes / static_cast<std::uint64_t>(count);
    Tree tree;
    std::string block(1 << 20, '\0');
    for (char& c : block) {
        c = static_cast<char>(random());
    }
    for (int i = 0; i < count; ++i) {
        const auto folder = root / ("d" + std::to_string(i % 40));
        std::filesystem::create_directories(folder);
        const auto file = folder / ("f" + std::to_string(i) + ".bin");
        std::uint64_t size = mean / 2 + random() % (mean + 1);
        tree.bytes += size;
        std::ofstream out(file, std::ios::binary);
        const std::size_t offset = static_cast<std::size_t>(random() % 4096);
        while (size > 0) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size() - offset));
            out.write(block.data() + offset, static_cast<std::streamsize>(piece));
            size -= piece;
        }
        tree.files.push_back(file.string());
    }
    return tree;
}

bool runProgram(std::vector<std::string> arguments, const char* input = nullptr) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (input) {
        posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// readdir and one fstatat without following links per entry, as a scan needs
// at the least; returns the number of regular files seen.
std::size_t bareWalk(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return 0;
    }
    std::size_t files = 0;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            files += bareWalk(fd, entry->d_name);
        } else if (S_ISREG(st.st_mode)) {
            ++files;
        }
    }
    closedir(listing);
    return files;
}

// Bytes per second one core hashes with the SHA-1 the scan uses.
double singleCoreSha1Rate() {
    std::string buffer(64 << 20, '\0');
    std::mt19937_64 random(11);
    for (std::size_t i = 0; i + 8 <= buffer.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(buffer.data() + i, &value, 8);
    }
    std::vector<double> rates;
    for (int i = 0; i < 3; ++i) {
        const double seconds = secondsOf([&] { (void)vashel::sha1Hex(buffer); });
        rates.push_back(double(buffer.size()) / seconds);
    }
    return median(rates);
}

// As many threads as the scan hashes with (its pool's workers).
constexpr int kHashingThreads = 8;

// Seconds that the scan's number of threads take to hash `bytes` from
// memory, each an equal share, in pieces of the buffer.
double threadsHashing(const std::string& buffer, std::uint64_t bytes) {
    const std::uint64_t share = bytes / kHashingThreads;
    return secondsOf([&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < kHashingThreads; ++i) {
            threads.emplace_back([&] {
                vashel::Sha1 digest;
                for (std::uint64_t done = 0; done < share;) {
                    const std::size_t piece = static_cast<std::size_t>(
                        std::min<std::uint64_t>(share - done, buffer.size()));
                    digest.update(std::string_view(buffer.data(), piece));
                    done += piece;
                }
                (void)digest.hexDigest();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
}

struct Measures {
    std::vector<double> cold, coldCores, warm, walk, sha1sum, xargs, xargsCores, inMemory,
        inMemoryCores;
};

// The median over the rounds of one measure's ratio to another in the same round.
double medianRatio(const std::vector<double>& measured, const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < reference.size(); ++i) {
        ratios.push_back(measured[i] / reference[i]);
    }
    return median(ratios);
}

bool benchTree(int count, std::uint64_t megabytes, int rounds) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sha1-scan-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return false;
    }
    const std::filesystem::path root = pattern;
    const Tree tree = makeTree(root / "component", count, megabytes << 20);
    {
        std::ofstream list(root / "files.list", std::ios::binary);
        for (const std::string& file : tree.files) {
            list << file << '\0';
        }
    }
    const std::string listPath = (root / "files.list").string();

    auto& fs = vantor::filesystem::default_filesystem();
    const auto folder = vantor::filesystem::path::from_native((root / "component").string());
    const auto cache = vantor::filesystem::path::from_native((root / "component.sha1").string());
    bool ok = true;
    auto scan = [&] {
        std::error_code ec;
        const vashel::release scanned = vashel::scan_local_files(fs, folder, cache, ec);
        ok = ok && scanned.valid && scanned.files.size() == tree.files.size();
    };
    std::vector<std::string> sha1sum = {"sha1sum"};
    sha1sum.insert(sha1sum.end(), tree.files.begin(), tree.files.end());
    const std::vector<std::string> xargs = {"xargs", "-0", "-P8", "-n", "64", "sha1sum"};

    // Read everything once so that no run pays for the first disk read alone.
    ok = runProgram(sha1sum);
    const double rate = singleCoreSha1Rate();
    const std::string hashInput(8 << 20, '\x5a');
    const double idealLimit = double(tree.bytes) / (kHashingThreads * rate);

    Measures m;
    const std::vector<std::function<void()>> steps = {
        [&] {
            std::filesystem::remove(root / "component.sha1");
            const double cpu = cpuSeconds(RUSAGE_SELF);
            const double seconds = secondsOf(scan);
            m.cold.push_back(seconds);
            m.coldCores.push_back((cpuSeconds(RUSAGE_SELF) - cpu) / seconds);
        },
        [&] { m.warm.push_back(secondsOf(scan)); },
        [&] {
            std::size_t seen = 0;
            m.walk.push_back(
                secondsOf([&] { seen = bareWalk(AT_FDCWD, folder.native().c_str()); }));
            ok = ok && seen == tree.files.size();
        },
        [&] { m.sha1sum.push_back(secondsOf([&] { ok = runProgram(sha1sum) && ok; })); },
        [&] {
            const double cpu = cpuSeconds(RUSAGE_SELF);
            const double seconds = threadsHashing(hashInput, tree.bytes);
            m.inMemory.push_back(seconds);
            m.inMemoryCores.push_back((cpuSeconds(RUSAGE_SELF) - cpu) / seconds);
        },
        [&] {
            const double cpu = cpuSeconds(RUSAGE_CHILDREN);
            const double seconds =
                secondsOf([&] { ok = runProgram(xargs, listPath.c_str()) && ok; });
            m.xargs.push_back(seconds);
            m.xargsCores.push_back((cpuSeconds(RUSAGE_CHILDREN) - cpu) / seconds);
        },
    };
    // A warm scan needs the cache a cold scan left: the rotation keeps the warm
    // step after the cold one and moves where the pair and the others fall.
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> order = {0, 1, 2, 3, 4, 5};
        std::rotate(order.begin(), order.begin() + (round % 6), order.end());
        const bool warmFirst =
            std::find(order.begin(), order.end(), 1) < std::find(order.begin(), order.end(), 0);
        if (warmFirst) {
            std::swap(*std::find(order.begin(), order.end(), 0),
                      *std::find(order.begin(), order.end(), 1));
        }
        for (int step : order) {
            steps[static_cast<std::size_t>(step)]();
        }
    }

    const double walk = median(m.walk);
    const double warm = median(m.warm);
    const double cold = median(m.cold);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%zu files, %.0f MB, %d rounds (medians; load average at the end %.2f %.2f %.2f)\n",
                tree.files.size(), double(tree.bytes) / 1e6, rounds, load[0], load[1], load[2]);
    std::printf("  bare readdir + fstatat walk:     %8.4f s (%.2f us a file)\n", walk,
                walk * 1e6 / double(tree.files.size()));
    std::printf("  warm scan (cache in place):      %8.4f s (%.2f us a file)\n", warm,
                warm * 1e6 / double(tree.files.size()));
    std::printf("  cold scan (%d workers, no cache): %8.4f s, %.1f cores busy\n", kHashingThreads,
                cold, median(m.coldCores));
    std::printf("  sha1sum:                         %8.4f s\n", median(m.sha1sum));
    std::printf("  xargs -0 -P8 sha1sum:            %8.4f s, %.1f cores busy\n", median(m.xargs),
                median(m.xargsCores));
    std::printf("  hashing limit, %d threads from memory: %8.4f s, %.1f cores busy\n",
                kHashingThreads, median(m.inMemory), median(m.inMemoryCores));
    std::printf("  (%d idle cores at one core's %.0f MB/s would take %.4f s)\n", kHashingThreads,
                rate / 1e6, idealLimit);
    std::printf("  medians of the rounds' own ratios:\n");
    std::printf("  warm scan / bare walk:       %6.2fx (aim: at most 1.5x)\n",
                medianRatio(m.warm, m.walk));
    std::printf("  cold scan / hashing limit:   %6.2fx (aim: at most 2x)\n",
                medianRatio(m.cold, m.inMemory));
    std::printf("  cold scan / xargs -P8:       %6.2fx\n", medianRatio(m.cold, m.xargs));
    std::printf("  cold / warm scan:            %6.2fx\n", medianRatio(m.cold, m.warm));

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!ok) {
        std::fprintf(stderr, "the scan, the walk or sha1sum failed\n");
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            positional.push_back(argv[i]);
        }
    }
    const std::uint64_t megabytes =
        positional.size() > 1 ? std::strtoull(positional[1].c_str(), nullptr, 10) : 400;
    std::vector<int> counts = {4000, 16000};
    if (!positional.empty()) {
        counts = {std::max(1, std::atoi(positional[0].c_str()))};
    }
    bool ok = true;
    for (int count : counts) {
        ok = benchTree(count, megabytes, rounds) && ok;
    }
    return ok ? 0 : 1;
}
