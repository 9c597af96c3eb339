// The component update as the real program runs it: a fresh install, an
// update between releases, and the failures that must leave a component as
// it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "tests/application/bootstrap_program/ProgramFixture.h"
#include "tests/support/SmallDisk.h"

namespace bootstrap_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vantor::test::PublishedFile;
using vantor::test::PublishedRelease;

// The path part of a loopback address.
std::string pathOf(const std::string& url) {
    return url.substr(url.find('/', 8));
}

// Fixture for tests that begin with an installed state. It keeps the published releases, so a test
// can offer them again beside a newer one or change only one component of the product.
class ComponentUpdate : public ProgramTest {
protected:
    // Publishes and installs release 1.0 of the core and 17 of the runtime.
    void installFirstReleases() {
        core1 = content.publish("launcher-core", "1.0", coreFiles("one"));
        runtime = content.publish("jre-x64", "17", runtimeFiles());
        content.setProduct({{"launcher-core", {core1}}, {"jre-x64", {runtime}}});
        const auto run = tree.run({});
        ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
        // Confirms the starting point, so that a later difference comes from the test's own run
        // and not from the first install.
        ASSERT_EQ(snapshot(componentFolder()), expectedState(coreFiles("one"), "1.0"));
    }

    PublishedRelease core1;
    PublishedRelease runtime;
};

// Covers the whole path of a first start: read the product manifest, install both components,
// clean up, start the core. A second start then shows that a finished install costs one request.
TEST_F(ComponentUpdate, FreshInstallMatchesTheReleasesAndStartsTheCore) {
    const auto core = content.publish("launcher-core", "2.0", coreFiles("two"));
    const auto jre = content.publish("jre-x64", "17.0.9", runtimeFiles());
    content.setProduct({{"launcher-core", {core}}, {"jre-x64", {jre}}});

    const auto run = tree.run({});

    ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
    // The whole folder state is compared, so a leftover file fails the test just as a missing or
    // changed one does.
    EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("two"), "2.0"));
    EXPECT_EQ(snapshot(runtimeFolder()), expectedState(runtimeFiles(), "17.0.9"));
    // The manifest address, then "OK" after each component's operations.
    EXPECT_THAT(lines(run.standardOutput),
                ::testing::ElementsAre(content.productUrl(), "OK", "OK"));
    // The staging folder must be gone after a successful run, while the hash cache beside it stays
    // for later starts.
    EXPECT_FALSE(fs::exists(tree.runtimeFolder() / "TarvelundLauncher" / "VashelStaging"));
    EXPECT_TRUE(fs::exists(tree.runtimeFolder() / "TarvelundLauncher" / "game.sha1cache"));
    EXPECT_THAT(vantor::test::BootstrapTree::readFile(recordFile()), HasSubstr("RunLauncher "));
    // The core's own result, 7, goes to the log; the program still exits with 0.
    EXPECT_THAT(log(), HasSubstr("Launcher ended with 7"));

    // A second start finds both current and downloads no file.
    const std::size_t before = content.loopback().requests().size();
    const auto again = tree.run({});
    ASSERT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_EQ(content.loopback().requests().size(), before + 1) << "only the product manifest";
    EXPECT_THAT(log(), HasSubstr("Version of launcher-core is current, no action is necessary."));
}

TEST_F(ComponentUpdate, AnUpdateReplacesChangedFilesAndRemovesOldOnes) {
    installFirstReleases();
    // Starts from the installed files, so the two releases differ in exactly three entries: one
    // changed, one removed and one added. The positions used below depend on the order in which
    // coreFiles lists its files.
    std::vector<PublishedFile> next = coreFiles("one");
    next[1].content = "<html>changed</html>";
    next.erase(next.begin() + 3);  // bin/helper leaves the release
    next.push_back({"bin/new-tool", "#!/bin/sh\n", true, true});
    const auto core2 = content.publish("launcher-core", "2.0", next);
    // Both versions are on offer, and the run has to pick 2.0 although the installed 1.0 is still
    // listed.
    content.setProduct({{"launcher-core", {core2, core1}}, {"jre-x64", {runtime}}});

    const auto run = tree.run({});

    ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
    EXPECT_EQ(snapshot(componentFolder()), expectedState(next, "2.0"));
    EXPECT_THAT(log(), HasSubstr("DeleteFile(bin/helper)"));
}

// A release whose files are named like the temporary files of every writer,
// beside the files whose updates write them (raw ones placed, LZMA ones
// unpacked), installs and updates exactly.
TEST_F(ComponentUpdate, FilesNamedLikeTemporariesInstallAndUpdateExactly) {
    // Adds 16 files to the normal ones: for each of the eight suffixes, one beside bin/helper that
    // is offered raw and one beside ui/index.html that is also offered compressed.
    auto withTemporaryNames = [this](const std::string& flavour) {
        std::vector<PublishedFile> files = coreFiles(flavour);
        for (const std::string suffix : {".tmp", "_tmp", ".placing", ".unpacking", ".part",
                                         ".installing", ".backup", ".0123456789ab.tmp"}) {
            files.push_back({"bin/helper" + suffix, "raw " + suffix, false, false});
            // The suffix at the end gives each file its own content, so one file written in place
            // of another shows up in the comparison.
            files.push_back(
                {"ui/index.html" + suffix, std::string(30000, 'z') + suffix, false, true});
        }
        return files;
    };
    const auto first = content.publish("launcher-core", "1.0", withTemporaryNames("one"));
    runtime = content.publish("jre-x64", "17", runtimeFiles());
    content.setProduct({{"launcher-core", {first}}, {"jre-x64", {runtime}}});
    const auto install = tree.run({});
    ASSERT_EQ(install.exitCode, 0) << install.standardError << log();
    EXPECT_EQ(snapshot(componentFolder()), expectedState(withTemporaryNames("one"), "1.0"));

    // The added files are the same in both flavours. A writer that used one of their names for its
    // temporary file would overwrite or remove it here, and the comparison would fail.
    const auto second = content.publish("launcher-core", "2.0", withTemporaryNames("two"));
    content.setProduct({{"launcher-core", {second, first}}, {"jre-x64", {runtime}}});
    const auto update = tree.run({});
    ASSERT_EQ(update.exitCode, 0) << update.standardError << log();
    EXPECT_EQ(snapshot(componentFolder()), expectedState(withTemporaryNames("two"), "2.0"));
    // Makes sure that files were really unpacked, so the compressed route is covered and not only
    // the raw one.
    EXPECT_THAT(log(), HasSubstr("Decompress("));
}

// Two ways to leave an installed component alone while the run still succeeds: the user skips the
// update although 2.0 is offered, or the product no longer lists the component. A component that
// is not listed must not be deleted.
TEST_F(ComponentUpdate, SkipUpdateAndAMissingComponentLeaveTheFolderAlone) {
    installFirstReleases();
    const auto core2 = content.publish("launcher-core", "2.0", coreFiles("two"));
    content.setProduct({{"launcher-core", {core2}}, {"jre-x64", {runtime}}});
    ASSERT_EQ(tree.run({"--skipUpdate"}).exitCode, 0);
    EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("one"), "1.0"));
    EXPECT_THAT(log(), HasSubstr("launcher-core update ignored because of command line options"));

    content.setProduct({{"jre-x64", {runtime}}});
    ASSERT_EQ(tree.run({}).exitCode, 0);
    EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("one"), "1.0"));
    EXPECT_THAT(log(), HasSubstr("Remote manifest has no launcher-core component."));
}

// The cases run one after another on the same install. Each run has to restore everything, because
// the next case damages what the previous repair left.
TEST_F(ComponentUpdate, DamagedFilesAreRepairedFromTheirReleaseAtTheNextStart) {
    installFirstReleases();
    const auto cut = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
    const auto overwrite = [](const fs::path& file) {
        std::string bytes = vantor::test::BootstrapTree::readFile(file);
        // Changes the bytes from 100 up to 1099, which is 1000 bytes, or fewer if the file is
        // shorter. The file keeps its size, so a check of sizes alone would miss this damage.
        for (std::size_t i = 100; i < 1100 && i < bytes.size(); ++i) {
            bytes[i] = '\x0b';
        }
        vantor::test::BootstrapTree::writeFile(file, bytes);
        // Moves the file's time clearly forward, so it differs even if the clock is too coarse to
        // tell the two writes apart. Short of reading the content, this is the only sign of the
        // change.
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    };
    const struct {
        const char* name;
        fs::path file;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"a core cut short", componentFolder() / "liblauncher.so", cut},
        {"a thousand overwritten bytes of the core", componentFolder() / "liblauncher.so",
         overwrite},
        {"a runtime file cut short", runtimeFolder() / "lib/modules", cut},
        {"a core file removed", componentFolder() / "ui/index.html",
         [](const fs::path& file) { fs::remove(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage(c.file);
        const auto run = tree.run({});
        ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
        // Both folders are compared whichever one was damaged, so a repair that harms the other
        // component fails too.
        EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("one"), "1.0"));
        EXPECT_EQ(snapshot(runtimeFolder()), expectedState(runtimeFiles(), "17"));
        EXPECT_THAT(log(), HasSubstr("is damaged; repairing it from release"));
        EXPECT_THAT(vantor::test::BootstrapTree::readFile(recordFile()), HasSubstr("RunLauncher "));
    }
}

TEST_F(ComponentUpdate, AnInstallWithoutItsReleaseRecordIsCheckedOnceAndRecorded) {
    installFirstReleases();
    // As an older bootstrap left it: the release's files and ".version" alone.
    fs::remove(componentFolder() / kReleaseRecord);
    // Damages the core as well, so the check against release 1.0 has something to find and put
    // right.
    fs::resize_file(componentFolder() / "liblauncher.so", 4096);

    const auto run = tree.run({});

    ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
    EXPECT_THAT(log(), HasSubstr("has no release record; checking it against release 1.0"));
    EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("one"), "1.0"));

    // The run above must have written a new release record: this start asks only for the product
    // manifest, without checking the release again.
    const std::size_t before = content.loopback().requests().size();
    ASSERT_EQ(tree.run({}).exitCode, 0) << log();
    EXPECT_EQ(content.loopback().requests().size(), before + 1) << "only the product manifest";
}

TEST_F(ComponentUpdate, ADamagedCoreWithoutItsReleaseIsNotLoaded) {
    installFirstReleases();
    // The first install already started the core and left its record. Without this removal the
    // last check could not tell an old start from a new one.
    fs::remove(recordFile());
    fs::resize_file(componentFolder() / "liblauncher.so", 4096);
    // With the product manifest answered by 503 the run cannot learn which release to repair from,
    // so the damage stays. The program then has to stop with a message and must not start the
    // core.
    content.loopback().serveStatus(pathOf(content.productUrl()), 503);

    const auto run = tree.run({});

    EXPECT_EQ(run.exitCode, 1) << log();
    EXPECT_THAT(run.standardError, HasSubstr("Please try to reinstall Tarvelund Quellmar."));
    EXPECT_THAT(log(), HasSubstr("is damaged and its release cannot be had now"));
    EXPECT_FALSE(fs::exists(recordFile())) << "the damaged core was loaded";
}

TEST_F(ComponentUpdate, AFullDiskSaysSpaceIsShortAndLosesNothing) {
    // Room for the staged downloads elsewhere, but not for the core's files.
    const test_support::SmallDisk disk(componentFolder(), 64 * 1024);
    // The small disk may not be available on every machine, and without it the run would not run
    // out of space, so the test is skipped with the reason.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    const auto core = content.publish("launcher-core", "2.0", coreFiles("two"));
    const auto jre = content.publish("jre-x64", "17", runtimeFiles());
    content.setProduct({{"launcher-core", {core}}, {"jre-x64", {jre}}});
    // Written after the disk is in place, so it lies on the small disk in the component folder,
    // where the failed install could harm it.
    vantor::test::BootstrapTree::writeFile(componentFolder() / "kept.txt", "the user's");

    const auto run = tree.run({});

    EXPECT_EQ(run.exitCode, 1) << log();
    EXPECT_THAT(run.standardError,
                HasSubstr("Unable to update the Tarvelund Quellmar Native Launcher: There is not "
                          "enough free space on the disk."));
    EXPECT_THAT(log(), HasSubstr("Not enough free space for the files in"));
    // The user's file is the only entry left: neither partly written core files nor a ".version"
    // may remain after the failure.
    EXPECT_EQ(snapshot(componentFolder()), (FolderState{{"kept.txt", {"the user's", false}}}));
    EXPECT_FALSE(fs::exists(recordFile()));
}

// A broken release of the core, and what the run must log. Each leaves the
// installed release and its ".version" in place and ends with exit code 1.
struct BrokenRelease {
    // Shown as the trace for each case, so a failure names the release that caused it.
    const char* name;
    // Publishes the broken release; returns the address whose requests are
    // counted, or "" for none.
    std::function<std::string(vantor::test::ContentService&, std::vector<PublishedFile>&,
                              PublishedRelease&)>
        publish;
    // Text that the log must contain, which ties the failure to the intended cause and not just to
    // exit code 1.
    const char* logged;
    // Looked at only when publish returned an address; the cases that return "" give 0 here.
    std::size_t expectedRequests;
    // False for the two link cases, where only ".version" is compared and not the rest of the
    // folder.
    bool folderUnchanged;
};

// Each case publishes one broken release over the same installed 1.0. None of them may change the
// installed version, so the install made here serves all cases.
TEST_F(ComponentUpdate, FailuresLeaveTheInstalledRelease) {
    installFirstReleases();
    const BrokenRelease cases[] = {
        {"a download whose SHA-1 differs, tried four times",
         [](auto& service, auto& files, auto& release) {
             // The content has to differ from the installed file, otherwise there would be no need
             // to download it. The release is published with the new content, and only then is the
             // answer at that address replaced.
             files[3].content += "changed";
             release = service.publish("launcher-core", "2.0", files);
             // Other bytes than the manifest names.
             const std::string bad = release.fileUrls.at(files[3].path);
             service.loopback().serveBytes(pathOf(bad), "tampered");
             return bad;
         },
         "Some downloads failed, update will not proceed.", 4, true},
        {"a download that fails",
         [](auto& service, auto& files, auto& release) {
             // A file offered only as a raw download.
             files[4].content = "no longer empty";
             release = service.publish("launcher-core", "2.0", files);
             const std::string url = release.fileUrls.at(files[4].path);
             service.loopback().serveStatus(pathOf(url), 404);
             return url;
         },
         "failed.", 4, true},
        {"a manifest whose SHA-1 differs from the product's",
         [](auto& service, auto& files, auto& release) {
             release = service.publish("launcher-core", "2.0", files);
             // Changed after publishing, so the manifest is served intact while the product, built
             // later from this release, names another digest for it.
             release.manifestSha1 = std::string(40, 'a');
             return release.manifestUrl;
         },
         "Could not get manifest from vashel backend.", 4, true},
        {"a path outside the component folder",
         [](auto& service, auto&, auto& release) {
             // The manifest is written by hand because its one entry leads out of the component
             // folder. It has to be rejected as a whole before any file is handled, which is why
             // the folder is expected unchanged.
             release = service.publishManifestText(
                 "launcher-core", "2.0",
                 R"({"files": {"../outside.txt": {"type": "file", "downloads": {"raw": {)"
                 R"("sha1": "da39a3ee5e6b4b0d3255bfef95601890afd80709", "size": 0, "url": "http://127.0.0.1:1/x"}}}}})");
             return std::string();
         },
         "Specified file is not a valid manifest", 0, true},
        {"a link",
         [](auto& service, auto& files, auto& release) {
             static_cast<void>(files);
             // The target lies inside the component folder, so the refusal concerns links as such.
             // The logged message names the target, not the link's own path.
             release = service.publishManifestText(
                 "launcher-core", "2.0",
                 R"({"files": {"current": {"type": "link", "target": "ui/index.html"}}})");
             return std::string();
         },
         "Update failed for: ui/index.html, Error: Operation not supported", 0, false},
        {"a link that leads up inside the folder",
         [](auto& service, auto& files, auto& release) {
             static_cast<void>(files);
             // Seen from bin, the target resolves to ui/index.html inside the folder, so it is a
             // valid place and gets the same answer as the plain link. The message shows the
             // target as the manifest spells it.
             release = service.publishManifestText(
                 "launcher-core", "2.0",
                 R"({"files": {"bin/up": {"type": "link", "target": "../ui/index.html"}}})");
             return std::string();
         },
         "Update failed for: ../ui/index.html, Error: Operation not supported", 0, false},
    };
    for (const BrokenRelease& broken : cases) {
        SCOPED_TRACE(broken.name);
        std::vector<PublishedFile> files = coreFiles("one");
        PublishedRelease release;
        // Must come before setProduct, since publish fills in the release that the product then
        // names.
        const std::string counted = broken.publish(content, files, release);
        content.setProduct({{"launcher-core", {release}}, {"jre-x64", {runtime}}});

        const auto run = tree.run({});

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(log(), HasSubstr(broken.logged));
        if (!counted.empty()) {
            // Counts requests to this one address, so downloads of other files or manifests do not
            // add to the four tries.
            EXPECT_EQ(requestsTo(counted), broken.expectedRequests);
        }
        const FolderState now = snapshot(componentFolder());
        // Checked for every case: the version file must not name a release that was not fully
        // installed.
        EXPECT_EQ(now.at(".version").content, "1.0");
        if (broken.folderUnchanged) {
            EXPECT_EQ(now, expectedState(coreFiles("one"), "1.0"));
        }
        // Looks in the application folder and in the test's root folder, so a file that escaped to
        // either of them is noticed.
        EXPECT_FALSE(fs::exists(tree.applicationFolder() / "outside.txt"));
        EXPECT_FALSE(fs::exists(tree.root() / "outside.txt"));
    }
}

TEST_F(ComponentUpdate, AFolderHoldingAFifoNamesWhatStoppedTheInspection) {
    installFirstReleases();
    // A FIFO is neither file, folder nor link. Reading one normally waits for a writer, and none
    // comes here, so the inspection has to recognise it by its type.
    ASSERT_EQ(mkfifo((componentFolder() / "pipe").c_str(), 0600), 0);
    // Offers a newer release, so the run has an update to make in the folder that holds the FIFO.
    const auto core2 = content.publish("launcher-core", "2.0", coreFiles("two"));
    content.setProduct({{"launcher-core", {core2}}, {"jre-x64", {runtime}}});

    const auto run = tree.run({});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(log(), HasSubstr("failed. Error: the folder holds an entry that is neither a "
                                 "file, a folder nor a link (a FIFO, socket or device)"));
    // "Success" is the text of an error code that was never set. The refusal comes from the
    // program's own check and not from a failed system call, so it has to bring its own words.
    EXPECT_THAT(log(), ::testing::Not(HasSubstr("Error: Success")));
    EXPECT_EQ(snapshot(componentFolder()).at(".version").content, "1.0");
}

}  // namespace
}  // namespace bootstrap_test
