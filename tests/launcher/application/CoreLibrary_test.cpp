// The core library as the bootstrap meets it: loaded with dlopen by a driver
// program in a process of its own, its seven exports called in the
// bootstrap's order, with the test UI reporting what RunLauncher built.

#include "common/src/utils/buildinfo/BuildInfo.h"
#include "common/src/utils/platform/RuntimeFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One run of the driver, its standard output read through a pipe.
class Driver {
public:
    // Builds the argument and environment arrays, then spawns the driver with its standard output
    // on a pipe. The pointers in argv and envp point into args and envText, so those strings must
    // not change or move between collecting the pointers and the spawn.
    Driver(std::vector<std::string> args, std::map<std::string, std::string> env) {
        args.insert(args.begin(), VANTOR_CORE_DRIVER);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            const auto eq = entry.find('=');
            // Variables that steer the test UI are not inherited, so one left in the developer's
            // shell cannot change a run; a test passes them through env.
            if (eq != std::string::npos && entry.rfind("VANTOR_TEST_UI_", 0) != 0) {
                merged[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
        // Applied after the inherited variables, so the test's value wins when both name the same
        // key.
        for (auto& [key, value] : env) {
            merged[key] = value;
        }
        std::vector<std::string> envText;
        for (auto& [key, value] : merged) {
            envText.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& entry : envText) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Must come before the close below, which would take the pipe's write end with it. The
        // copy on descriptor 1 loses the close-on-exec flag and so survives into the driver.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Only what the core opens itself is left above the standard three.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (posix_spawn(&pid_, VANTOR_CORE_DRIVER, &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            throw std::runtime_error("spawn");
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's own write end is closed by now. Were it still open, the pipe would never
        // report its end and wait() would hang.
        output_ = ::fdopen(out[0], "r");
    }
    // A failed ASSERT leaves a test before it calls wait(); the child is reaped here then. After a
    // normal wait() pid_ is -1 and nothing is left to do.
    ~Driver() {
        if (pid_ > 0) {
            wait();
        }
    }

    // The next line of its output; empty at the end.
    std::string readLine() {
        // A line longer than 4095 characters comes back in pieces, each stored as a line of its
        // own.
        char buffer[4096];
        if (std::fgets(buffer, sizeof(buffer), output_) == nullptr) {
            return {};
        }
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        // Kept so that lines() and printed() can still be asked after wait() has drained the pipe.
        lines_.push_back(line);
        return line;
    }

    // Reads the rest and waits for the exit; the exit code.
    int wait() {
        // A blank line and the end of the output both come back empty, so the end-of-file flag
        // tells them apart. Draining comes before waitpid because a driver blocked on a full pipe
        // would never exit.
        while (!readLine().empty() || !std::feof(output_)) {
        }
        std::fclose(output_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Tells the destructor that the child is already reaped and the stream closed.
        pid_ = -1;
        // A death by signal is reported as a shell does it: SIGABRT, number 6, gives 134, so it
        // cannot pass for the small exit codes the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::vector<std::string>& lines() const { return lines_; }
    // Compares whole lines, not parts of them, and knows only the lines read so far.
    bool printed(const std::string& line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::vector<std::string> lines_;
};

// A file that is missing gives an empty string, so a test looking for a text in it fails at that
// check.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing or malformed report makes the stream operator throw, which GoogleTest reports as a
// failure of the test.
Json::Value readJson(const fs::path& path) {
    Json::Value value;
    std::ifstream in(path);
    in >> value;
    return value;
}

// Gives each test a folder of its own under the temporary directory, with the runtime folder, the
// work directory and the UI's report inside it, and removes it all afterwards.
class CoreLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run side by side apart.
        folder = fs::temp_directory_path() /
                 ("core-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // An earlier process with the same id may have ended without its TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A private runtime folder, so reopen channels of parallel runs never meet.
        runtime = folder / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        // Only the path is set here; a test that needs the work directory beforehand creates it
        // itself.
        work = folder / "work";
        report = folder / "report.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    // The variables for one driver run: the caller's extras plus the four below, which replace an
    // extra of the same name.
    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) {
        extra["XDG_RUNTIME_DIR"] = runtime.string();
        // The error-report client's transfers to its unreachable service are
        // still open at exit; their allocations are not the core's leaks.
        extra["ASAN_OPTIONS"] = "detect_leaks=0";
        // No products service: the second game's manifest fetch fails before
        // it opens a socket, so no transfer's descriptors are open when the
        // report lists what a started program would inherit.
        extra["VANTOR_PRODUCTS_URL"] = "none://127.0.0.1/v1/products";
        extra["VANTOR_TEST_UI_REPORT"] = report.string();
        return extra;
    }

    fs::path folder, runtime, work, report;
};

TEST_F(CoreLibraryTest, ExportsExactlyItsSevenFunctions) {
    // The sets are compared as a whole, so an additional exported function fails the test just as
    // a missing one does.
    const std::set<std::string> expected = {
        "GetABIVersion",   "RunLauncher", "SetBootstrapLicenseInfo", "SetBootstrapVersionInfo",
        "SetLauncherType", "SetLogger",   "SetUpdateManifestURL"};
    // The product core and the core with the test UI must export the same functions.
    for (const char* library : {VANTOR_PRODUCT_CORE_LIBRARY, VANTOR_TEST_CORE_LIBRARY}) {
        SCOPED_TRACE(library);
        const std::string command = std::string("nm -D --defined-only ") + library;
        FILE* listing = ::popen(command.c_str(), "r");
        ASSERT_NE(listing, nullptr);
        std::set<std::string> functions;
        char line[1024];
        while (std::fgets(line, sizeof(line), listing) != nullptr) {
            // A line such as "0000000000001139 T SetLogger" splits into address, type and name.
            std::istringstream fields(line);
            std::string address, type, name;
            fields >> address >> type >> name;
            // Functions only: T is ordinary code, W a weak symbol and i an indirect function.
            // Exported data is not compared.
            if (type == "T" || type == "W" || type == "i") {
                functions.insert(name);
            }
        }
        ::pclose(listing);
        EXPECT_EQ(functions, expected);
    }
}

TEST_F(CoreLibraryTest, TheSettersAnswerAsTheBootstrapExpects) {
    // Several --type arguments in one run show what each call answers and, through the report,
    // which type is left in force at the end.
    Driver driver({VANTOR_TEST_CORE_LIBRARY,
                   "--abi",
                   "--type",
                   "Tarvelund",
                   "--type",
                   "quellmar",
                   "--type",
                   "unified",
                   "--type",
                   "tarvelund",
                   "--type",
                   "",
                   "--type",
                   "quellmar",
                   "--type",
                   "Quellmar",
                   "--run",
                   work.string(),
                   "",
                   ""},
                  env());
    EXPECT_EQ(driver.wait(), 0);
    // The driver prints one such line for an export; 1 is expected for all seven names.
    for (const char* name :
         {"GetABIVersion", "RunLauncher", "SetLogger", "SetUpdateManifestURL",
          "SetBootstrapVersionInfo", "SetBootstrapLicenseInfo", "SetLauncherType"}) {
        EXPECT_TRUE(driver.printed(std::string("bound ") + name + "=1")) << name;
    }
    // One answer per --type above, in order. The lowercase quellmar, unified and tarvelund give 1;
    // the capitalised names and the empty one give 0, so the spelling must match exactly.
    const std::vector<std::string> expectedTypes = {"type=0", "type=1", "type=1", "type=1",
                                                    "type=0", "type=1", "type=0"};
    std::vector<std::string> types;
    // The driver's output holds other lines as well, so the answers are picked out by their prefix
    // with their order kept.
    for (const std::string& line : driver.lines()) {
        if (line.rfind("type=", 0) == 0) {
            types.push_back(line);
        }
    }
    EXPECT_EQ(types, expectedTypes);
    EXPECT_TRUE(driver.printed("abi=1"));
    // The refused "Quellmar" left the type at 1.
    EXPECT_EQ(readJson(report)["launcherType"].asInt(), 1);
}

TEST_F(CoreLibraryTest, TheMainProcessRunsWithItsModelsLogAndController) {
    const std::string license =
        R"({"libraries": [{"name": "bootlib", "version": "9", "url": "u", "license": "l"}]})";
    fs::create_directories(work);
    // Leaves a log from an earlier run in place, to show below that the core starts the file anew.
    std::ofstream(work / "launcher_log.txt") << "an old run\n";
    // The bootstrap version is set twice, and the second call must win. The last two options after
    // @core are unknown to the core and must not stop the run.
    Driver driver({VANTOR_TEST_CORE_LIBRARY,
                   "--type",
                   "quellmar",
                   "--bootstrap-version",
                   "b1",
                   "c1",
                   "t1",
                   "--bootstrap-version",
                   "b2",
                   "c2",
                   "t2",
                   "--license",
                   license,
                   "--run",
                   work.string(),
                   "/opt/jre/bin/java",
                   (folder / "lock").string(),
                   "--own-store",
                   "@core",
                   "--config",
                   "cfg-7",
                   "--launcherui",
                   "--type=gpu-ish"},
                  env());
    EXPECT_EQ(driver.wait(), 0);
    EXPECT_TRUE(driver.printed("run=0"));
    EXPECT_TRUE(driver.printed("ownStoreBootstrap=0")) << "the core's store merged with ours";

    const Json::Value r = readJson(report);
    EXPECT_TRUE(r["isActive"].asBool());
    // An exact count: a method added to or taken from the table this run builds has to be matched
    // here. The child process test below holds a count of its own, 32.
    EXPECT_EQ(r["methods"].asUInt(), 25u);
    EXPECT_EQ(r["workDirectory"].asString(), work.string());
    EXPECT_EQ(r["lockDirectory"].asString(), (folder / "lock").string());
    EXPECT_EQ(r["javaRuntime"].asString(), "/opt/jre/bin/java");
    EXPECT_EQ(r["configuration"].asString(), "cfg-7");

    // The test compares with the build information linked into itself, so no version has to be
    // written down here.
    const buildinfo::BuildInfo& build = buildinfo::buildInfo();
    EXPECT_EQ(r["versions"]["core"]["name"].asString(), build.version);
    EXPECT_EQ(r["versions"]["core"]["commit"].asString(), build.commit);
    EXPECT_EQ(r["versions"]["bootstrap"]["name"].asString(), "b2");
    EXPECT_EQ(r["versions"]["bootstrap"]["time"].asString(), "t2");

    const Json::Value& system = r["systemInfo"];
    EXPECT_EQ(system["name"].asString(), "linux");
    EXPECT_EQ(system["updateMethod"].asString(), "restart");
    EXPECT_TRUE(system["capabilities"]["clipboard"].asBool());
    EXPECT_TRUE(system["capabilities"]["fileDialogs"].asBool());
    EXPECT_EQ(system["workDir"].asString(), work.string());
    // The running program is the driver, so the application's folder is the driver's and not that
    // of the loaded library.
    EXPECT_EQ(system["appDir"].asString(), fs::path(VANTOR_CORE_DRIVER).parent_path().string());
    EXPECT_FALSE(system["arch"].asString().empty());
    EXPECT_FALSE(system["version"].asString().empty());

    // Bootlib comes from the license text passed above, the others from the core, so finding them
    // together shows that the two lists were joined.
    std::set<std::string> credited;
    for (const Json::Value& library : r["credits"]["libraries"]) {
        credited.insert(library["name"].asString());
    }
    EXPECT_TRUE(credited.count("bootlib"));
    EXPECT_TRUE(credited.count("libsodium"));
    EXPECT_TRUE(credited.count("minizip"));
    EXPECT_FALSE(credited.count("Chromium Embedded Framework"));

    // The driver starts with only the standard three descriptors, so an entry here is one the core
    // opened without close-on-exec. The list is printed on failure.
    EXPECT_EQ(r["inheritable"].size(), 0u) << r["inheritable"].toStyledString();

    const std::string log = readFile(work / "launcher_log.txt");
    // The old line must be gone, while the checks after it need the new run's lines, so an empty
    // or missing file does not pass.
    EXPECT_EQ(log.find("an old run"), std::string::npos);
    EXPECT_NE(log.find("Launcher core version: " + build.version), std::string::npos);
    EXPECT_NE(log.find("Main process: true"), std::string::npos);
}

TEST_F(CoreLibraryTest, AHandedOverLoggerGetsTheLinesAndNoFileIsOpened) {
    const fs::path bootstrapLog = folder / "bootstrap_log.txt";
    // With a logger set before the run, the lines must reach the bootstrap's file and the core
    // must not create its own in the work directory.
    Driver driver({VANTOR_TEST_CORE_LIBRARY, "--type", "quellmar", "--logger",
                   bootstrapLog.string(), "--run", work.string(), "", ""},
                  env());
    EXPECT_EQ(driver.wait(), 0);
    EXPECT_FALSE(fs::exists(work / "launcher_log.txt"));
    const std::string log = readFile(bootstrapLog);
    EXPECT_NE(log.find("Running launcher core (version "), std::string::npos);
    EXPECT_NE(log.find("Initiated launcher controller"), std::string::npos);
}

// Each case starts a fresh driver and checks its exit code and whether the test UI got far enough
// to write its report. Help and a missing value end with 1 before that; a failing UI start still
// reports.
TEST_F(CoreLibraryTest, OptionsAndEarlyExits) {
    struct Case {
        std::vector<std::string> coreArgs;
        std::map<std::string, std::string> env;
        int exitCode;
        bool reported;
    };
    const fs::path other = folder / "other";
    const Case cases[] = {
        {{"--help"}, {}, 1, false},
        {{"-h"}, {}, 1, false},
        {{"--lockDir"}, {}, 1, false},  // an option without its value
        {{}, {{"VANTOR_TEST_UI_INIT_CODE", "7"}}, 7, true},
        {{"--workDir", other.string()}, {}, 0, true},
        {{"-w", other.string()}, {}, 0, true},
        {{"--workDir=" + other.string()}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coreArgs.empty() ? std::string("init code") : c.coreArgs.front());
        // All cases share one folder, so a report left by the case before would look like this
        // one's.
        fs::remove(report);
        // The run itself names the work directory, and the options after @core name another, so
        // the two can be told apart in the report.
        std::vector<std::string> args = {VANTOR_TEST_CORE_LIBRARY,
                                         "--type",
                                         "quellmar",
                                         "--run",
                                         work.string(),
                                         "",
                                         "",
                                         "@core"};
        args.insert(args.end(), c.coreArgs.begin(), c.coreArgs.end());
        auto environment = env(c.env);
        Driver driver(args, environment);
        EXPECT_EQ(driver.wait(), c.exitCode);
        EXPECT_EQ(fs::exists(report), c.reported);
        // The help must reach standard output, not merely end the run.
        if (c.coreArgs.size() > 0 && c.coreArgs.front() == "--help") {
            EXPECT_TRUE(std::any_of(
                driver.lines().begin(), driver.lines().end(), [](const std::string& line) {
                    return line.find("Launcher working directory") != std::string::npos;
                }));
        }
        // The cases that succeed all pass a directory option, in its three spellings, and it must
        // override the directory given to the run.
        if (c.exitCode == 0) {
            EXPECT_EQ(readJson(report)["workDirectory"].asString(), other.string());
        }
    }
}

TEST_F(CoreLibraryTest, AChildProcessBuildsOnlyTheTable) {
    // The test UI plays a child process here. It must end well with a filled method table, yet
    // stay inactive and leave the runtime folder empty, so that it takes no reopen channel.
    Driver driver({VANTOR_TEST_CORE_LIBRARY, "--type", "tarvelund", "--run", "", "", ""},
                  env({{"VANTOR_TEST_UI_ROLE", "child"}}));
    EXPECT_EQ(driver.wait(), 0);
    const Json::Value r = readJson(report);
    EXPECT_FALSE(r["isActive"].asBool());
    EXPECT_EQ(r["methods"].asUInt(), 32u);
    // Without a work directory: the current one, followed by ".tarvelund"; a
    // child never creates it and fills no start-up model.
    EXPECT_EQ(fs::path(r["workDirectory"].asString()).filename(), ".tarvelund");
    EXPECT_EQ(r["systemInfo"]["updateMethod"].asString(), "");
    EXPECT_TRUE(fs::is_empty(runtime));
}

TEST_F(CoreLibraryTest, TheProductCoreWithoutABrowserShellSaysSo) {
    // The build must define this macro with a value, 0 or 1, since it is read as an ordinary
    // condition and not by the preprocessor.
    if (VANTOR_PRODUCT_CORE_HAS_SHELL) {
        GTEST_SKIP() << "this build's core has its browser shell";
    }
    Driver driver(
        {VANTOR_PRODUCT_CORE_LIBRARY, "--type", "quellmar", "--run", work.string(), "", ""}, env());
    // A missing shell has an exit code of its own, apart from the 1 of the early exits in the test
    // above.
    EXPECT_EQ(driver.wait(), 3);
    EXPECT_NE(readFile(work / "launcher_log.txt").find("No browser shell in this build"),
              std::string::npos);
}

// A second start signals the running launcher over the reopen channel.
void signalReopen(const fs::path& channel) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // An ASSERT can be used only in a function returning void, and it ends just this function: the
    // calling test goes on with its next line.
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is held back, so the path stays terminated. The whole
    // path has to fit into sun_path, 108 bytes on Linux, and the fixture's folder name is part of
    // it.
    std::strncpy(address.sun_path, channel.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
        << std::strerror(errno);
    const char byte = 1;
    ASSERT_EQ(::write(fd, &byte, 1), 1);
    ::close(fd);
}

TEST_F(CoreLibraryTest, ReopenRequestsBringTheWindowForwardAcrossProcesses) {
    // The test UI is told to wait for two reopen requests, which keeps the launcher running while
    // this test connects to it.
    Driver driver({VANTOR_TEST_CORE_LIBRARY, "--type", "quellmar", "--run", work.string(), "", ""},
                  env({{"VANTOR_TEST_UI_WAIT_FOR_REOPEN", "2"}}));
    std::string line;
    // The channel may be used only after this line. An empty line here means the driver ended
    // early, and the assertion keeps the loop from spinning on it.
    while ((line = driver.readLine()) != "ready") {
        ASSERT_FALSE(line.empty()) << "the core ended before it was ready";
    }
    const fs::path channel = runtime / "TarvelundQuellmarLauncherReopen";
    ASSERT_TRUE(fs::is_socket(channel));
    // The quellmar launcher must not take the channel of the other launcher type.
    EXPECT_FALSE(fs::exists(runtime / "TarvelundLauncherReopen"));
    // Read and write for the owner alone, mode 0600, so other users cannot connect to it.
    EXPECT_EQ(fs::status(channel).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Two separate connections must count as two requests, matching the number the UI waits for;
    // the launcher then ends by itself.
    signalReopen(channel);
    signalReopen(channel);
    EXPECT_EQ(driver.wait(), 0);
    EXPECT_TRUE(driver.printed("shown 2"));
    EXPECT_FALSE(fs::exists(channel)) << "the channel outlived the launcher";
}

}  // namespace
