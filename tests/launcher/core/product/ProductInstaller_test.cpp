/*
 * Installs, updates, repairs, pauses and cancels a product from the loopback service and checks
 * the files, the version marker, the staging folder and the recorded model state. Files go to
 * library/quellmar, while the marker is library/.version and is to appear only once the folder is
 * complete. run() returns true when the installation is over, even if it failed or was cancelled,
 * and false when it was paused or when the run took up a resume; success is therefore read from
 * the errors of the GameInstance. Tests that interrupt an installation call run() on another
 * thread or act from inside a file operation.
 */
#include "launcher/core/product/ProductInstaller.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/launcher/core/product/ProductFixture.h"

namespace {

using model::DownloadIntent;
using model::DownloadState;
using model::GameInstanceState;
using model::LaunchErrors;
using product::ProductInstaller;
using product_test::contentOf;

class ProductInstallerTest : public product_test::ProductFixture {
protected:
    // Each call makes a fresh installer on the same folders, so a second one meets whatever files
    // the first left there, as a restarted launcher would.
    std::unique_ptr<ProductInstaller> installer(const vashel::release& release,
                                                const std::string& version,
                                                DownloadIntent intent = DownloadIntent::Install) {
        return std::make_unique<ProductInstaller>(intent, "quellmar", "quellmar", release, version,
                                                  "release", &fs_, install_, staging_, queue_);
    }

    // Runs the installer to its end; true when it finished without an error.
    bool install(const vashel::release& release, const std::string& version,
                 DownloadIntent intent = DownloadIntent::Install) {
        auto runner = installer(release, version, intent);
        // A failed installation also returns true here, so the errors looked up below decide the
        // result.
        EXPECT_TRUE(runner->run());
        const model::GameInstance* instance = findInstance();
        return instance && instance->errors.empty();
    }

    const model::GameInstance* findInstance() {
        // The returned pointer leads into snapshot_, which keeps the copy alive. The next call
        // replaces the copy, so a pointer from an earlier call must not be used after it.
        snapshot_ = instances();
        for (const auto& instance : snapshot_.instances) {
            if (instance.productId == std::string("quellmar")) {
                return &instance;
            }
        }
        return nullptr;
    }

    // Covers the ways a file can arrive: raw and executable, LZMA only, two files of one content,
    // and a plain small one.
    std::map<std::string, FileSpec> releaseOne() {
        return {
            {"game.bin", {contentOf("game", 300000), true, false, true}},
            {"data/level.pak", {contentOf("level", 200000), false, true}},
            {"data/copy-a.txt", {"same content"}},
            {"data/copy-b.txt", {"same content"}},
            {"docs/readme.txt", {"read me"}},
        };
    }

    // The release's files named like the temporary files of every writer, beside
    // the files whose updates write them: raw ones placed, LZMA ones unpacked.
    static std::map<std::string, FileSpec> releaseWithTemporaryNames(const std::string& seed) {
        // Gives 18 files: the two main ones and, for each of the eight suffixes, one beside each
        // of them. Only the main files depend on the seed.
        std::map<std::string, FileSpec> files = {
            {"data.bin", {contentOf(seed + " data", 120000)}},
            {"pack.bin", {contentOf(seed + " pack", 150000), false, true}},
        };
        for (const std::string suffix : {".tmp", "_tmp", ".placing", ".unpacking", ".part",
                                         ".installing", ".backup", ".0123456789ab.placing"}) {
            // The small files have content of their own, so one that was overwritten or removed as
            // if it were a temporary file shows up in the comparison.
            files["data.bin" + suffix] = {"raw " + suffix};
            files["pack.bin" + suffix] = {contentOf("lzma " + suffix, 5000), false, true};
        }
        return files;
    }

    // Has the same shape as the result of filesBelow(), so a release and a folder can be compared
    // as a whole.
    static std::map<std::string, std::string> contentsOf(
        const std::map<std::string, FileSpec>& files) {
        std::map<std::string, std::string> contents;
        for (const auto& [name, file] : files) {
            contents[name] = file.content;
        }
        return contents;
    }

    model::GameInstances snapshot_;
};

TEST_F(ProductInstallerTest, AFreshInstallPlacesEveryFileAndWritesTheVersion) {
    const vashel::release release = releaseOf(releaseOne());
    ASSERT_TRUE(release.valid);
    auto runner = installer(release, "1.0");
    EXPECT_TRUE(runner->run());
    // Even after a finished installation the installer is back in Idle, so the state alone does
    // not tell whether it succeeded; the errors do.
    EXPECT_EQ(runner->state(), ProductInstaller::State::Idle);
    for (const auto& error : findInstance()->errors) {
        ADD_FAILURE() << error.toString();
    }

    EXPECT_TRUE(read("library/quellmar/game.bin") == contentOf("game", 300000))
        << "library/quellmar/game.bin";
    EXPECT_TRUE(read("library/quellmar/data/level.pak") == contentOf("level", 200000))
        << "library/quellmar/data/level.pak";
    EXPECT_TRUE(read("library/quellmar/data/copy-b.txt") == "same content")
        << "library/quellmar/data/copy-b.txt";
    EXPECT_TRUE(read("library/.version") == "1.0") << "library/.version";
    // Once all files are in place the whole staging folder goes, not just the files in it.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "staging"));
    using std::filesystem::perms;
    EXPECT_NE(std::filesystem::status(folder_ / "library/quellmar/game.bin").permissions() &
                  perms::owner_exec,
              perms::none);
    // The readme is the counterpart to game.bin: without it, an installer that marked every file
    // executable would pass.
    EXPECT_EQ(std::filesystem::status(folder_ / "library/quellmar/docs/readme.txt").permissions() &
                  perms::owner_exec,
              perms::none);
    // One download per distinct content; the LZMA one fetched compressed.
    EXPECT_EQ(requestsFor("same content"), 1u);
    EXPECT_EQ(
        service_.requestCount("/files/" + vashel::sha1Hex(contentOf("level", 200000)) + ".lzma"),
        1u);

    const model::GameInstance* instance = findInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->errors.empty());
    const model::DownloadQueue queue = downloads();
    ASSERT_EQ(queue.pool.count("download-quellmar"), 1u);
    // The download stays in the pool after it is done, at full progress and with the intent it was
    // started for.
    EXPECT_DOUBLE_EQ(queue.pool.at("download-quellmar").progress, 1.0);
    EXPECT_EQ(queue.pool.at("download-quellmar").intent, DownloadIntent::Install);
}

TEST_F(ProductInstallerTest, AnUpdateFetchesOnlyWhatChangedAndARepairRestoresFiles) {
    ASSERT_TRUE(install(releaseOf(releaseOne()), "1.0"));
    // The second release changes game.bin, drops the readme, adds new/extra.txt and keeps the
    // rest. The marker moves to 2.0 and the dropped file has to leave the folder.
    auto two = releaseOne();
    two["game.bin"].content = contentOf("game two", 300000);
    two.erase("docs/readme.txt");
    two["new/extra.txt"] = {"new file"};
    ASSERT_TRUE(install(releaseOf(two), "2.0", DownloadIntent::Update));
    EXPECT_TRUE(read("library/quellmar/game.bin") == contentOf("game two", 300000))
        << "library/quellmar/game.bin";
    EXPECT_TRUE(read("library/.version") == "2.0") << "library/.version";
    EXPECT_FALSE(std::filesystem::exists(folder_ / "library/quellmar/docs/readme.txt"));
    // The counts include the first installation, so 1 means that the update fetched nothing for
    // this content.
    EXPECT_EQ(requestsFor(contentOf("level", 200000)), 1u) << "unchanged content fetched again";
    EXPECT_EQ(requestsFor("same content"), 1u);
    EXPECT_EQ(requestsFor("new file"), 1u);

    // One file is damaged and one is missing. The release and version are those already installed,
    // so a repair must look at the files and not just compare versions.
    folder_.write("library/quellmar/data/copy-a.txt", "broken");
    std::filesystem::remove(folder_ / "library/quellmar/data/level.pak");
    ASSERT_TRUE(install(releaseOf(two), "2.0", DownloadIntent::Repair));
    EXPECT_TRUE(read("library/quellmar/data/copy-a.txt") == "same content")
        << "library/quellmar/data/copy-a.txt";
    EXPECT_TRUE(read("library/quellmar/data/level.pak") == contentOf("level", 200000))
        << "library/quellmar/data/level.pak";
    // One fetch came from the first installation, none from the update, and one from the repair
    // that had to restore level.pak.
    EXPECT_EQ(requestsFor(contentOf("level", 200000)), 2u);
}

// Every file below the folder with its content, by its path there.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    // Only regular files are collected, so an empty folder left behind goes unnoticed, but a
    // leftover temporary file does not.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            found[entry.path().lexically_relative(folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return found;
}

TEST_F(ProductInstallerTest, FilesNamedLikeTemporariesInstallUpdateAndRepairExactly) {
    const auto one = releaseWithTemporaryNames("one");
    const vashel::release first = releaseOf(one);
    ASSERT_TRUE(first.valid);
    ASSERT_TRUE(install(first, "1.0"));
    EXPECT_TRUE(filesBelow(folder_ / "library/quellmar") == contentsOf(one))
        << "the fresh install holds exactly the release's files";

    // Another release of the files whose temporaries the others are named like.
    auto two = one;
    two["data.bin"].content = contentOf("two data", 130000);
    two["pack.bin"].content = contentOf("two pack", 140000);
    ASSERT_TRUE(install(releaseOf(two), "2.0", DownloadIntent::Update));
    EXPECT_TRUE(filesBelow(folder_ / "library/quellmar") == contentsOf(two))
        << "the update changed only the two files";

    // A repair finds nothing to mend.
    ASSERT_TRUE(install(releaseOf(two), "2.0", DownloadIntent::Repair));
    EXPECT_TRUE(filesBelow(folder_ / "library/quellmar") == contentsOf(two));
    EXPECT_EQ(read("library/.version"), "2.0");
}

TEST_F(ProductInstallerTest, PauseKeepsTheDownloadAndResumeFinishesWithARange) {
    const std::string big = contentOf("big", 2000000);
    const std::string sha1 = vashel::sha1Hex(big);
    vashel::release release = releaseOf({{"big.bin", {big}}});
    // The first request is held; later ones are answered with their range.
    std::promise<void> held;
    // Shared, because the handler keeps a reference to it and waits on it from a server thread
    // while the promise stays with the test.
    auto heldFuture = held.get_future().share();
    // However the test ends, the held request is let go before the service stops.
    const std::shared_ptr<void> releaseHeld(nullptr, [&held](void*) {
        try {
            held.set_value();
        } catch (const std::future_error&) {
        }
    });
    std::atomic<int> seen{0};
    std::vector<std::string> ranges;
    std::mutex rangesLock;
    // This has to come after releaseOf(), which serves the plain content under the same route; the
    // handler takes its place.
    service_.handle("/files/" + sha1, [&](const vantor::test::LoopbackRequest& request,
                                          vantor::test::LoopbackResponse& response) {
        {
            std::lock_guard<std::mutex> guard(rangesLock);
            // The header is recorded before the wait below, so the held request is in the list as
            // well.
            ranges.push_back(request.header("Range"));
        }
        // The counter is atomic because requests may be handled on several server threads. Only
        // the request that sees 0 waits.
        if (seen++ == 0) {
            heldFuture.wait();
        }
        response.body = big;
    });
    // A partial file from an earlier run.
    folder_.write("staging/" + sha1, big.substr(0, 700000));

    auto runner = installer(release, "1.0");
    // run() blocks until the installation ends or is paused, so it needs a thread of its own while
    // the test calls pause().
    std::future<bool> firstRun = std::async(std::launch::async, [&] { return runner->run(); });
    // Makes sure that the pause meets a transfer under way and not one that is still being
    // planned.
    ASSERT_TRUE(service_.waitForRequests("/files/" + sha1, 1));
    runner->pause();
    // The held transfer is aborted by the pause before any byte arrives.
    EXPECT_FALSE(firstRun.get());
    held.set_value();
    // The planned download outlives the pause, which is what the resumed run works from.
    EXPECT_EQ(runner->plannedDownloads().size(), 1u);
    EXPECT_EQ(downloads().pool.at("download-quellmar").state, DownloadState::Paused);

    runner->resume();
    // Two calls are needed after resume(): the first takes up the request and returns false, the
    // second carries the installation to its end.
    EXPECT_FALSE(runner->run()) << "a run that took a resume reports false";
    EXPECT_TRUE(runner->run());
    EXPECT_TRUE(read("library/quellmar/big.bin") == big) << "library/quellmar/big.bin";
    std::lock_guard<std::mutex> guard(rangesLock);
    ASSERT_EQ(ranges.size(), 2u);
    // Both requests start at 700000: the staged part was used the first time, survived the pause,
    // and had not grown because the held answer brought no bytes.
    EXPECT_EQ(ranges[0], "bytes=700000-");
    EXPECT_EQ(ranges[1], "bytes=700000-");
}

TEST_F(ProductInstallerTest, CancelRemovesTheStagingFolderAndALaterInstallSucceeds) {
    const std::string big = contentOf("big", 500000);
    const vashel::release release = releaseOf({{"big.bin", {big}}, {"small.txt", {"small"}}});
    // Serving the gated content after releaseOf() replaces the plain route, so the transfer of
    // big.bin stays open until the test lets it go.
    auto gate = service_.serveGated("/files/" + vashel::sha1Hex(big), big);
    auto runner = installer(release, "1.0");
    std::future<bool> run = std::async(std::launch::async, [&] { return runner->run(); });
    ASSERT_TRUE(gate->waitForInFlight(1));
    runner->cancel();
    gate->open();
    // Unlike a pause, a cancel ends the installation, so run() returns true. The staging folder is
    // removed with it and nothing remains to resume.
    EXPECT_TRUE(run.get());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "staging"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "library/.version"));
    EXPECT_EQ(findInstance()->state, GameInstanceState::Cancelled);

    // A new installer for the same release starts from nothing; the gate is open by now, so the
    // route answers normally.
    ASSERT_TRUE(install(release, "1.0"));
    EXPECT_TRUE(read("library/quellmar/big.bin") == big) << "library/quellmar/big.bin";
}

TEST_F(ProductInstallerTest, EachFailureIsRecordedAndLeavesTheInstalledFiles) {
    struct Case {
        const char* name;
        LaunchErrors kind;
        // A function and not a finished release, because the cases share one content and thus its
        // routes. Each builds its release just before its run: releaseOf() puts the good answers
        // back, then the case spoils its own.
        std::function<vashel::release()> release;
        // Part of the error's details that says why; empty: not looked at.
        std::string reason = {};
    };
    const std::string game = contentOf("game", 100000);
    const Case cases[] = {
        {"a download that fails", LaunchErrors::FAILED_TO_DOWNLOAD,
         [&] {
             auto tree = releaseOf({{"game.bin", {game}}});
             service_.serveStatus("/files/" + vashel::sha1Hex(game), 500);
             return tree;
         },
         "HTTP status 500"},
        {"a download that is not the content", LaunchErrors::DOWNLOAD_HASH_MISMATCH,
         [&] {
             auto tree = releaseOf({{"game.bin", {game}}});
             service_.serveBytes("/files/" + vashel::sha1Hex(game), contentOf("other", 100000));
             return tree;
         }},
        {"an LZMA stream cut short", LaunchErrors::CANT_DECOMPRESS,
         [&] {
             auto tree = releaseOf({{"game.bin", {game, false, true}}});
             // A cut stream whose digest the manifest gives: it downloads fine.
             const std::string packed = testing_support::encodeLzmaAlone(game);
             const std::string cut = packed.substr(0, packed.size() / 2);
             auto& sources = tree.downloads.begin()->second;
             // The source is copied out, altered and inserted again. Digest and size must be those
             // of the cut stream, or the download would already fail with a hash mismatch and
             // never get as far as unpacking.
             vashel::download_source source = *sources.begin();
             sources.clear();
             source.sha1 = vashel::sha1Hex(cut);
             source.size = cut.size();
             sources.insert(source);
             service_.serveBytes("/files/" + vashel::sha1Hex(game) + ".lzma", cut);
             return tree;
         },
         "the compressed data ends before the stream's end mark"},
        {"a link", LaunchErrors::CANT_CREATE_SYMLINK,
         [&] {
             Json::Value extra;
             extra["bin/current"]["type"] = "link";
             extra["bin/current"]["target"] = "../game.bin";
             return releaseOf({{"game.bin", {game}}}, extra);
         },
         "Operation not supported"},
        {"an invalid release", LaunchErrors::INTERNAL_ERROR,
         [&] {
             Json::Value extra;
             extra["../outside.txt"]["type"] = "directory";
             return releaseOf({{"game.bin", {game}}}, extra);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ / "library");
        // An installed file without a version marker: the checks below can then see both that the
        // old file stayed and that no marker was written.
        folder_.write("library/quellmar/game.bin", "the installed game");
        {
            // Each case expects exactly one error and one completed download, so the records of
            // the case before have to go.
            ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
            batch.write<model::DownloadQueue>() = {};
            batch.write<model::GameInstances>() = {};
        }
        auto runner = installer(c.release(), "2.0", DownloadIntent::Update);
        // A failure ends the installation like a success does, so true is expected here too.
        EXPECT_TRUE(runner->run());
        const model::GameInstance* instance = findInstance();
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->errors.size(), 1u);
        EXPECT_EQ(instance->errors[0].error, c.kind) << instance->errors[0].toString();
        if (!c.reason.empty()) {
            EXPECT_NE(instance->errors[0].details.value_or("").find(c.reason), std::string::npos)
                << instance->errors[0].toString();
        }
        EXPECT_EQ(instance->state, GameInstanceState::Cancelled);
        // The instance lets go of its download, while the download itself remains in the pool as
        // cancelled and is listed as completed.
        EXPECT_FALSE(instance->downloadId);
        const model::DownloadQueue queue = downloads();
        EXPECT_EQ(queue.pool.at("download-quellmar").state, DownloadState::Cancelled);
        EXPECT_EQ(queue.completed, std::vector<std::string>{"download-quellmar"});
        EXPECT_TRUE(queue.current.empty());
        // In the link case game.bin is a good file that downloads properly and only the link
        // fails, so the test makes no claim about which content it holds then.
        if (c.kind != LaunchErrors::CANT_CREATE_SYMLINK) {
            EXPECT_TRUE(read("library/quellmar/game.bin") == "the installed game")
                << "library/quellmar/game.bin";
        }
        EXPECT_FALSE(std::filesystem::exists(folder_ / "library/.version"));
        EXPECT_FALSE(std::filesystem::exists(folder_ / "staging"));
        // The entry ../outside.txt would land in library when taken from the product folder, and
        // one level higher when taken from library. Both places must stay empty.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "outside.txt"));
        EXPECT_FALSE(std::filesystem::exists(folder_ / "library/outside.txt"));
    }
}

// The real filesystem, calling a hook once, as the first file is put into
// place in the product folder (the Install step's first placement). The hook
// runs on the installation worker that places the file.
class FirstPlacementHook : public vantor::filesystem::testing::fault_injecting_filesystem {
public:
    FirstPlacementHook(base_filesystem& inner, const vantor::filesystem::path& productDir,
                       std::function<void()> hook)
        : fault_injecting_filesystem(inner),
          prefix_(productDir.native() + "/"),
          hook_(std::move(hook)) {}

    bool rename(const vantor::filesystem::path& from, const vantor::filesystem::path& to,
                std::error_code& ec) override {
        // The position 0 makes rfind() a test for a prefix. The flag is only touched for a
        // matching target, and exchange() gives the old value to one thread alone, so the hook
        // runs once even when several workers place files at the same time.
        if (to.native().rfind(prefix_, 0) == 0 && !fired_.exchange(true)) {
            hook_();
        }
        // The rename goes ahead after the hook, so the first file is still placed although a pause
        // or cancel has been asked for. That leaves a folder that is only partly filled.
        return fault_injecting_filesystem::rename(from, to, ec);
    }
    // Lets the test tell an installation that was interrupted from one where no placement went
    // through rename().
    bool fired() const { return fired_; }

private:
    const std::string prefix_;
    const std::function<void()> hook_;
    std::atomic<bool> fired_{false};
};

TEST_F(ProductInstallerTest, APauseOrCancelDuringPlacementWritesNoVersionMarker) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause");
        std::filesystem::remove_all(folder_ / "library");
        std::filesystem::remove_all(folder_ / "staging");
        {
            ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
            batch.write<model::DownloadQueue>() = {};
            batch.write<model::GameInstances>() = {};
        }
        const vashel::release release = releaseOf(releaseOne());
        // The hook needs the installer and the installer needs the filesystem that holds the hook.
        // The pointer breaks this circle: it is captured by reference and set before run() can
        // reach the hook.
        ProductInstaller* running = nullptr;
        FirstPlacementHook hooked(fs_, install_ / "quellmar", [&] {
            if (cancel) {
                running->cancel();
            } else {
                running->pause();
            }
        });
        // Built by hand because installer() always passes the plain filesystem. It is declared
        // after hooked and so destroyed first, as it uses hooked through a pointer.
        auto runner = std::make_unique<ProductInstaller>(DownloadIntent::Install, "quellmar",
                                                         "quellmar", release, "1.0", "release",
                                                         &hooked, install_, staging_, queue_);
        running = runner.get();
        // A cancelled installation is over; a paused one is not.
        EXPECT_EQ(runner->run(), cancel);
        ASSERT_TRUE(hooked.fired()) << "no file was placed";
        EXPECT_FALSE(std::filesystem::exists(folder_ / "library/.version"))
            << "the marker was written for an unfinished folder";

        // The next run completes the installation.
        if (cancel) {
            EXPECT_EQ(findInstance()->state, GameInstanceState::Cancelled);
            // A cancelled installer is finished, so a new one on the plain filesystem takes over.
            // The paused one goes on with the hooked filesystem, whose hook has already fired and
            // stays quiet.
            runner = installer(release, "1.0");
        } else {
            runner->resume();
            EXPECT_FALSE(runner->run()) << "a run that took a resume reports false";
        }
        EXPECT_TRUE(runner->run());
        for (const auto& error : findInstance()->errors) {
            ADD_FAILURE() << error.toString();
        }
        EXPECT_TRUE(read("library/.version") == "1.0") << "library/.version";
        // releaseOne() gives the same contents on every call, so it can serve as the expectation
        // for all files.
        for (const auto& [name, file] : releaseOne()) {
            EXPECT_TRUE(read("library/quellmar/" + name) == file.content) << name;
        }
    }
}

TEST_F(ProductInstallerTest, AVersionMarkerThatCannotBeWrittenFailsTheInstallation) {
    // A folder stands where the marker belongs, and the entry inside keeps it from being removed
    // as an empty folder or replaced by a rename.
    std::filesystem::create_directories(folder_ / "library/.version/blocked");
    // run() still returns true, which install() checks itself; it is the recorded error that makes
    // install() return false.
    ASSERT_FALSE(install(releaseOf({{"a.txt", {"a"}}}), "1.0"));
    const model::GameInstance* instance = findInstance();
    ASSERT_EQ(instance->errors.size(), 1u);
    EXPECT_EQ(instance->errors[0].error, LaunchErrors::CANT_WRITE_FILE);
}

TEST_F(ProductInstallerTest, TheDryRunCountsWhatWouldBeAddedAndRemoved) {
    ASSERT_TRUE(install(releaseOf({{"keep.txt", {"keep"}}, {"gone.txt", {"gone"}}}), "1.0"));
    const vashel::release next =
        releaseOf({{"keep.txt", {"keep"}}, {"new.bin", {contentOf("new", 3000)}}});
    const product::InstallationSummary summary = ProductInstaller::inspectInstallation(
        next, fs_, install_ / "quellmar", install_ / "quellmar.sha1", staging_);
    // Only new.bin with its 3000 bytes is to be added, since keep.txt is unchanged.
    EXPECT_EQ(summary.bytesToAdd, 3000u);
    // Removing gone.txt counts as one fixed weight and not as its 4 bytes.
    EXPECT_EQ(summary.bytesToRemove, product::kFixedOperationWeight);
    // Empty paths mean that nothing is installed, so keep.txt counts as well: 3000 + 4 = 3004.
    const product::InstallationSummary fresh = ProductInstaller::inspectInstallation(
        next, fs_, vantor::filesystem::path(), vantor::filesystem::path(), staging_);
    EXPECT_EQ(fresh.bytesToAdd, 3004u);
}

}  // namespace
