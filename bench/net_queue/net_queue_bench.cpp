// Downloads the same files through the net queue and through
// `curl --parallel --parallel-max 6`, each side a process of its own started
// and timed the same way (net_queue_client is the queue's side), and prints
// the medians of the per-round ratios of wall-clock time and of CPU time (user
// and system, of the process and its threads, from wait4). The servers are the
// loopback service and, when it is installed, nginx. Both sides write every
// file to disk and the files are compared with what was served, unless
// --discard drops the bodies on both sides, which leaves the disk out.
// Without --files, --mib or --kib it runs two cases: large files (64 of 4 MiB)
// and small ones (2,000 of 20 KiB).
//
//   net_queue_bench [--files N] [--mib M | --kib K] [--rounds R] [--https]
//                   [--discard] [--no-nginx]
//   net_queue_bench --serve FOLDER [--files N] [--mib M | --kib K]
//   net_queue_bench --queued N
//
// --queued queues N requests behind a held transfer in net_queue_client and
// prints the heap bytes each costs until it starts (QueuedMemory.h).
//
// --serve keeps the loopback service up until standard input ends and writes
// the lists of both sides into FOLDER/{http,https}-{disk,discard}/, so that one
// side can be run and profiled alone:
//   net_queue_client FOLDER/http-disk/queue.list [FOLDER/ca.pem]
//   curl --parallel --parallel-max 6 --config FOLDER/http-disk/curl.config [--cacert FOLDER/ca.pem]

#include "tests/fixtures/loopback_service/LoopbackService.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One set of files: how many, and the size of each in KiB.
struct Case {
    int files = 64;
    int kibibytes = 4096;
};

struct Options {
    std::string serveFolder;
    std::vector<Case> cases = {{64, 4096}, {2000, 20}};
    int queued = 0;
    int rounds = 7;
    bool https = false;
    bool discard = false;
    bool nginx = true;
};

Options parse(int argc, char** argv) {
    Options options;
    std::optional<Case> chosen;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (argument == "--files") {
            chosen = chosen.value_or(Case{});
            chosen->files = std::max(1, next());
        } else if (argument == "--mib") {
            chosen = chosen.value_or(Case{});
            chosen->kibibytes = std::max(1, next()) * 1024;
        } else if (argument == "--kib") {
            chosen = chosen.value_or(Case{});
            chosen->kibibytes = std::max(1, next());
        } else if (argument == "--queued") {
            options.queued = std::max(1, next());
        } else if (argument == "--rounds") {
            options.rounds = std::max(1, next());
        } else if (argument == "--https") {
            options.https = true;
        } else if (argument == "--discard") {
            options.discard = true;
        } else if (argument == "--no-nginx") {
            options.nginx = false;
        } else if (argument == "--serve" && i + 1 < argc) {
            options.serveFolder = argv[++i];
        } else {
            std::cerr << "usage: net_queue_bench [--files N] [--mib M | --kib K] [--rounds R] "
                         "[--https] [--discard] [--no-nginx] | --serve FOLDER | --queued N\n";
            std::exit(2);
        }
    }
    if (chosen) {
        options.cases = {*chosen};
    }
    return options;
}

std::string randomBytes(std::size_t size, std::mt19937_64& random) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// What one run of a side took: wall-clock seconds from before the start to
// after the exit, and the CPU seconds (user and system) the process spent.
struct Times {
    double wall = 0;
    double cpu = 0;
};

double secondsOf(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Runs the program to its end; nothing when it could not start or did not
// exit with 0.
std::optional<Times> timeProcess(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::cerr << "cannot start " << arguments[0] << "\n";
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto elapsed = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << arguments[0] << " failed with status " << status << "\n";
        return std::nullopt;
    }
    return Times{std::chrono::duration<double>(elapsed).count(),
                 secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime)};
}

struct Server {
    std::string name;
    std::vector<std::string> urls;
    std::string caBundle;
};

struct Round {
    std::vector<std::string> outputs;
    fs::path list;
    fs::path curlConfig;
};

Round prepareRound(const Server& server, const fs::path& folder, bool discard) {
    fs::create_directories(folder);
    Round round;
    round.list = folder / "queue.list";
    round.curlConfig = folder / "curl.config";
    std::ofstream list(round.list);
    std::ofstream config(round.curlConfig);
    for (std::size_t i = 0; i < server.urls.size(); ++i) {
        std::string output =
            discard ? std::string("/dev/null") : (folder / (std::to_string(i) + ".bin")).string();
        round.outputs.push_back(output);
        list << server.urls[i] << " " << output << "\n";
        config << "url = \"" << server.urls[i] << "\"\noutput = \"" << output << "\"\n";
    }
    return round;
}

bool sameContent(const std::string& file, const std::string& expected) {
    std::ifstream in(file, std::ios::binary);
    std::string actual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return actual == expected;
}

bool contentMatches(const Round& round, const std::vector<std::string>& contents, bool discard) {
    if (discard) {
        return true;
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (!sameContent(round.outputs[i], contents[i])) {
            std::cerr << round.outputs[i] << " differs from what was served\n";
            return false;
        }
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One timed run of one side into a folder of its own; its files are checked
// against what was served and removed again.
class Side {
public:
    Side(std::string name, const Server& server, const fs::path& folder, bool discard)
        : name_(std::move(name)),
          round_(prepareRound(server, folder, discard)),
          discard_(discard) {}

    std::optional<Times> run(const std::vector<std::string>& command,
                             const std::vector<std::string>& contents) const {
        std::optional<Times> seconds = timeProcess(command);
        const bool complete = seconds && contentMatches(round_, contents, discard_);
        if (!discard_) {
            std::error_code ignored;
            for (const std::string& output : round_.outputs) {
                fs::remove(output, ignored);
            }
        }
        if (!complete) {
            std::cerr << "a download of the " << name_ << " side did not complete\n";
            return std::nullopt;
        }
        return seconds;
    }

    const Round& round() const { return round_; }

private:
    std::string name_;
    Round round_;
    bool discard_;
};

std::string sizeText(int kibibytes) {
    return kibibytes % 1024 == 0 ? std::to_string(kibibytes / 1024) + " MiB"
                                 : std::to_string(kibibytes) + " KiB";
}

bool compare(const Server& server, const std::vector<std::string>& contents, const Options& options,
             const fs::path& scratch, const std::string& client, const std::string& curl) {
    const int kibibytes = static_cast<int>(contents.front().size() / 1024);
    std::printf("%s: %zu files of %s over %s%s, %d rounds\n", server.name.c_str(), contents.size(),
                sizeText(kibibytes).c_str(), options.https ? "HTTPS" : "HTTP",
                options.discard ? ", bodies discarded" : ", to disk", options.rounds);
    const Side queue("queue", server, scratch / "queue", options.discard);
    const Side reference("curl", server, scratch / "curl", options.discard);
    std::vector<std::string> queueCommand = {client, queue.round().list.string()};
    // The meter is off so that curl spends nothing on drawing it.
    std::vector<std::string> curlCommand = {curl,
                                            "--silent",
                                            "--show-error",
                                            "--no-progress-meter",
                                            "--fail",
                                            "--parallel",
                                            "--parallel-max",
                                            "6",
                                            "--config",
                                            reference.round().curlConfig.string()};
    if (!server.caBundle.empty()) {
        queueCommand.push_back(server.caBundle);
        curlCommand.push_back("--cacert");
        curlCommand.push_back(server.caBundle);
    }
    // An untimed run of each side first, so that no round pays for cold caches.
    if (!queue.run(queueCommand, contents) || !reference.run(curlCommand, contents)) {
        return false;
    }
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> queueTimes;
    std::vector<double> curlTimes;
    std::vector<double> queueCpu;
    std::vector<double> curlCpu;
    for (int index = 0; index < options.rounds; ++index) {
        // Each round runs the sides as ABBA (BAAB in every other round): a drift of
        // the machine's load within the round weighs on both alike, and neither
        // side is always the one that runs right after the other's disk writes.
        const bool queueFirst = index % 2 == 0;
        Times queueRound;
        Times curlRound;
        for (int slot = 0; slot < 4; ++slot) {
            const bool queueTurn = (slot == 0 || slot == 3) == queueFirst;
            std::optional<Times> times = queueTurn ? queue.run(queueCommand, contents)
                                                   : reference.run(curlCommand, contents);
            if (!times) {
                return false;
            }
            Times& sum = queueTurn ? queueRound : curlRound;
            sum.wall += times->wall / 2;
            sum.cpu += times->cpu / 2;
        }
        const double ratio = queueRound.wall / curlRound.wall;
        const double cpuRatio = queueRound.cpu / curlRound.cpu;
        std::printf(
            "  round %d: queue %.3f s (CPU %.3f s), curl %.3f s (CPU %.3f s), ratio %.3f "
            "(CPU %.3f)\n",
            index + 1, queueRound.wall, queueRound.cpu, curlRound.wall, curlRound.cpu, ratio,
            cpuRatio);
        ratios.push_back(ratio);
        cpuRatios.push_back(cpuRatio);
        queueTimes.push_back(queueRound.wall);
        curlTimes.push_back(curlRound.wall);
        queueCpu.push_back(queueRound.cpu);
        curlCpu.push_back(curlRound.cpu);
    }
    std::printf("  median: queue %.3f s (CPU %.3f s), curl %.3f s (CPU %.3f s)\n",
                median(queueTimes), median(queueCpu), median(curlTimes), median(curlCpu));
    std::printf("  median of the round ratios: wall %.3f, CPU %.3f (aim: at most 1.0)\n",
                median(ratios), median(cpuRatios));
    return true;
}

std::string findProgram(const std::string& name) {
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// nginx serving the same files from a folder, with a certificate of its own,
// in the foreground as a child of this program.
class Nginx {
public:
    static std::unique_ptr<Nginx> start(const fs::path& folder,
                                        const std::vector<std::string>& contents) {
        const std::string program = findProgram("nginx");
        if (program.empty()) {
            return nullptr;
        }
        auto nginx = std::unique_ptr<Nginx>(new Nginx(folder));
        if (!nginx->configure(contents) || !nginx->launch(program)) {
            return nullptr;
        }
        return nginx;
    }

    ~Nginx() {
        if (pid_ > 0) {
            kill(pid_, SIGQUIT);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    std::string url(bool https, std::size_t index) const {
        return (https ? "https://127.0.0.1:" + std::to_string(httpsPort_)
                      : "http://127.0.0.1:" + std::to_string(httpPort_)) +
               "/files/" + std::to_string(index) + ".bin";
    }
    std::string certificate() const { return (folder_ / "cert.pem").string(); }

private:
    explicit Nginx(fs::path folder) : folder_(std::move(folder)) {}

    bool configure(const std::vector<std::string>& contents) {
        fs::create_directories(folder_ / "www/files");
        fs::create_directories(folder_ / "temp");
        for (std::size_t i = 0; i < contents.size(); ++i) {
            std::ofstream(folder_ / "www/files" / (std::to_string(i) + ".bin"), std::ios::binary)
                << contents[i];
        }
        const std::string makeCertificate =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            (folder_ / "key.pem").string() + " -out " + certificate() + " 2>/dev/null";
        if (std::system(makeCertificate.c_str()) != 0) {
            std::cerr << "nginx left out: no certificate could be made\n";
            return false;
        }
        httpPort_ = vantor::test::unusedLoopbackPort();
        httpsPort_ = vantor::test::unusedLoopbackPort();
        const std::string temp = (folder_ / "temp").string();
        std::ofstream config(folder_ / "nginx.conf");
        config << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 2;\n"
               << "pid " << (folder_ / "nginx.pid").string() << ";\n"
               << "error_log " << (folder_ / "error.log").string() << ";\n"
               << "events { worker_connections 256; }\n"
               << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 10000;\n"
               << "  client_body_temp_path " << temp << "/body;\n"
               << "  proxy_temp_path " << temp << "/proxy;\n"
               << "  fastcgi_temp_path " << temp << "/fastcgi;\n"
               << "  uwsgi_temp_path " << temp << "/uwsgi;\n"
               << "  scgi_temp_path " << temp << "/scgi;\n"
               << "  server {\n    listen 127.0.0.1:" << httpPort_ << ";\n"
               << "    listen 127.0.0.1:" << httpsPort_ << " ssl;\n"
               << "    ssl_certificate " << certificate() << ";\n"
               << "    ssl_certificate_key " << (folder_ / "key.pem").string() << ";\n"
               << "    root " << (folder_ / "www").string() << ";\n  }\n}\n";
        return static_cast<bool>(config);
    }

    bool launch(const std::string& program) {
        std::vector<std::string> arguments = {
            program, "-p",         folder_.string(), "-c", (folder_ / "nginx.conf").string(),
            "-g",    "daemon off;"};
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            return false;
        }
        // Ready once it answers on its plain port.
        const std::string probe =
            "curl --silent --fail --output /dev/null --retry 50 "
            "--retry-connrefused --retry-delay 0 --retry-max-time 10 " +
            url(false, 0);
        if (std::system(probe.c_str()) != 0) {
            std::cerr << "nginx left out: it does not answer (see "
                      << (folder_ / "error.log").string() << ")\n";
            return false;
        }
        return true;
    }

    fs::path folder_;
    pid_t pid_ = 0;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

// Writes the lists of both sides for HTTP and HTTPS, to disk and discarded,
// into folders under the given one (with the service's certificate beside
// them), then serves until standard input ends.
int serveUntilInputEnds(const vantor::test::LoopbackService& service, const Options& options,
                        int files) {
    const fs::path folder = options.serveFolder;
    fs::create_directories(folder);
    fs::copy_file(service.caBundlePath(), folder / "ca.pem", fs::copy_options::overwrite_existing);
    for (const bool https : {false, true}) {
        Server server{https ? "https" : "http", {}, {}};
        for (int i = 0; i < files; ++i) {
            const std::string path = "/files/" + std::to_string(i) + ".bin";
            server.urls.push_back(https ? service.httpsUrl(path) : service.httpUrl(path));
        }
        for (const bool discard : {false, true}) {
            prepareRound(server, folder / (server.name + (discard ? "-discard" : "-disk")),
                         discard);
        }
    }
    std::printf("serving; lists in %s; end standard input to stop\n", folder.c_str());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

// The loopback service as both sides' server (it sends small answers at once,
// with no wait for the client's delayed acknowledgement).
vantor::test::LoopbackOptions serviceOptions() {
    vantor::test::LoopbackOptions options;
    options.keepAliveSeconds = 5;
    return options;
}

void printLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("  load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    }
}

// Both sides over the loopback service and, when it runs, nginx, for one case.
bool runCase(const Case& sizes, const Options& options, const std::string& client,
             const std::string& curl) {
    vantor::test::LoopbackService service(serviceOptions());
    std::mt19937_64 random(20261219);
    const std::size_t size = static_cast<std::size_t>(sizes.kibibytes) << 10;
    std::vector<std::string> contents;
    Server loopback{"loopback service", {}, options.https ? service.caBundlePath() : ""};
    for (int i = 0; i < sizes.files; ++i) {
        const std::string path = "/files/" + std::to_string(i) + ".bin";
        contents.push_back(randomBytes(size, random));
        service.serveBytes(path, contents.back());
        loopback.urls.push_back(options.https ? service.httpsUrl(path) : service.httpUrl(path));
    }
    if (!options.serveFolder.empty()) {
        return serveUntilInputEnds(service, options, sizes.files) == 0;
    }
    const fs::path scratch = service.scratchFolder();
    printLoad("before");
    if (!compare(loopback, contents, options, scratch, client, curl)) {
        return false;
    }
    printLoad("after");
    if (!options.nginx) {
        return true;
    }
    std::unique_ptr<Nginx> nginx = Nginx::start(scratch / "nginx", contents);
    if (!nginx) {
        std::printf("nginx: not installed or not started, left out\n");
        return true;
    }
    Server served{"nginx", {}, options.https ? nginx->certificate() : ""};
    for (int i = 0; i < sizes.files; ++i) {
        served.urls.push_back(nginx->url(options.https, static_cast<std::size_t>(i)));
    }
    const bool ok = compare(served, contents, options, scratch, client, curl);
    printLoad("after");
    return ok;
}

// The queue's memory for requests waiting to start, behind a held transfer.
int measureQueued(int count, const std::string& client) {
    vantor::test::LoopbackService service(serviceOptions());
    service.serveBytes("/files/gate.bin", std::string(64 << 10, 'g'));
    std::vector<std::string> command = {client, "--queued", std::to_string(count),
                                        service.httpUrl("/files/gate.bin"), service.httpUrl("")};
    return timeProcess(command) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const std::string client = NET_QUEUE_CLIENT;
    if (options.queued > 0) {
        return measureQueued(options.queued, client);
    }
    // Both sides start from an absolute path: no search along PATH for either.
    const std::string curl = findProgram("curl");
    if (curl.empty()) {
        std::cerr << "curl is not installed\n";
        return 1;
    }
    bool ok = true;
    for (const Case& sizes : options.cases) {
        ok = runCase(sizes, options, client, curl) && ok;
        if (!options.serveFolder.empty()) {
            break;
        }
    }
    return ok ? 0 : 1;
}
