// The second game end to end over the loopback content service: install,
// update, repair, pause and resume, cancel, the failure kinds and removal.

#include <sys/stat.h>

#include "tests/launcher/core/controller/products/ProductManagerFixture.h"

namespace {

using model::DownloadState;
using model::GameInstanceState;
using product_test::contentOf;
using product_test::ProductState;

// Releases are plain maps from file name to FileSpec, so a test can copy one, alter the copy,
// publish it and then compare the disk with the same map.
class ProductInstallTest : public product_test::ProductManagerFixture {
protected:
    // copy-a.txt and copy-b.txt hold the same bytes on purpose. File routes are built from the
    // SHA-1 of the content, so both share one route, and the tests can count whether it was
    // requested once or twice.
    std::map<std::string, FileSpec> releaseOne() {
        return {
            {"quellmar.exe", {"#!/bin/sh\nexit 0\n", true, false, true}},
            {"data/levels/one.pak", {contentOf("level one", 300000), false, true}},
            {"data/copy-a.txt", {"same content"}},
            {"data/deep/er/copy-b.txt", {"same content"}},
            {"docs/readme.txt", {"read me"}},
        };
    }

    // Looks only at the files in the map. A leftover file that is not in it goes unnoticed, so
    // tests that expect a file to disappear check that separately.
    void expectInstalled(const std::map<std::string, FileSpec>& files, const std::string& version) {
        for (const auto& [name, file] : files) {
            // Comparing inside EXPECT_TRUE makes a mismatch print the file name instead of up to
            // megabytes of content.
            EXPECT_TRUE(read(gameDir() + name) == file.content) << name;
        }
        EXPECT_EQ(read(productDir() + ".version"), version);
    }
};

// The steps build on one another and the request counts run through the whole test: "same content"
// stands at 1 after the installation, still at 1 after the update, and at 2 after the repair.
TEST_F(ProductInstallTest, InstallUpdateRepairAndRemove) {
    const auto one = releaseOne();
    publish("1.0", one);
    startManager();
    EXPECT_EQ(run(ProductState::InstallProduct), std::nullopt);
    expectInstalled(one, "1.0");
    // The mask leaves perms::none when the owner's execute bit is missing, so the check fails if
    // the game was written as a plain data file.
    EXPECT_NE(std::filesystem::status(folder_ / (gameDir() + "quellmar.exe")).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    EXPECT_FALSE(gameInstance()) << "a finished installation leaves no game instance";
    // Two files need these bytes, yet one request has to supply both.
    EXPECT_EQ(requestsFor("same content"), 1u);
    EXPECT_TRUE(eventually([&] { return product().isInstalled; }));

    // Release 2: one file changed, one gone, one new; only the new content is fetched.
    auto two = one;
    // The copy starts equal to release 1, so quellmar.exe and the two copies stay unchanged, and
    // their request counts must not move below.
    two["data/levels/one.pak"].content = contentOf("level one, second edition", 300000);
    two.erase("docs/readme.txt");
    two["data/new.txt"] = {"new file"};
    publish("2.0", two);
    // An update takes two requests: the refresh finds the new release and records it as
    // pendingUpdate in the model, and InstallProduct then applies it.
    EXPECT_EQ(run(ProductState::UpdateProductInfo), std::nullopt);
    // An ASSERT, because the next line dereferences pendingUpdate.
    ASSERT_TRUE(product().pendingUpdate);
    EXPECT_FALSE(product().pendingUpdate->isRepair);
    EXPECT_EQ(run(ProductState::InstallProduct), std::nullopt);
    expectInstalled(two, "2.0");
    EXPECT_FALSE(std::filesystem::exists(folder_ / (gameDir() + "docs/readme.txt")));
    // Still the one request from the first installation; the old edition is not fetched again.
    EXPECT_EQ(requestsFor(contentOf("level one", 300000)), 1u);
    EXPECT_EQ(requestsFor(contentOf("level one, second edition", 300000)), 1u);
    EXPECT_EQ(requestsFor("same content"), 1u);
    EXPECT_EQ(requestsFor("#!/bin/sh\nexit 0\n"), 1u);

    // A corrupted and a deleted file come back; nothing else is fetched.
    folder_.write(gameDir() + "data/copy-a.txt", "broken");
    // With copy-a.txt overwritten and new.txt deleted, the repair meets both kinds of damage:
    // wrong content and no file at all.
    std::filesystem::remove(folder_ / (gameDir() + "data/new.txt"));
    EXPECT_EQ(run(ProductState::RepairProduct), std::nullopt);
    expectInstalled(two, "2.0");
    // copy-b.txt still holds these bytes, but the repair is expected to request them again: one
    // from the installation plus one makes 2.
    EXPECT_EQ(requestsFor("same content"), 2u);
    EXPECT_EQ(requestsFor("new file"), 2u);
    EXPECT_EQ(requestsFor(contentOf("level one, second edition", 300000)), 1u);

    EXPECT_EQ(run(ProductState::RemoveProduct), std::nullopt);
    // The product folder is the parent of the game folder, so .version has to go along with the
    // game's files.
    EXPECT_FALSE(std::filesystem::exists(folder_ / productDir()));
    EXPECT_FALSE(gameInstance());
    EXPECT_TRUE(eventually([&] { return !product().isInstalled; }));
    EXPECT_TRUE(restsIdle());
}

TEST_F(ProductInstallTest, PauseAndResumeContinueFromThePartialFiles) {
    // Two large files trickle in; each is continued from what it had.
    const std::size_t size = 4000000;
    // The second file is this text twice, 8000000 bytes, which gives it its own hash and with it
    // its own route and staging file.
    const std::string big(size, 't');
    auto files = releaseOne();
    files["big/first.bin"] = {big};
    files["big/second.bin"] = {big + big};
    publish("1.0", files);
    // The SHA-1 of the content names the route here and the staging file in staged(), so one
    // string leads to both.
    const std::string firstRoute = "/files/" + vashel::sha1Hex(big);
    const std::string secondRoute = "/files/" + vashel::sha1Hex(big + big);
    // Both stop after their first bytes until the resume, however slow the machine.
    auto firstGate = service_.serveTrickleHeld(firstRoute, size, 8192, 65536);
    auto secondGate = service_.serveTrickleHeld(secondRoute, 2 * size, 8192, 65536);
    startManager();
    auto installing = request(ProductState::InstallProduct);
    ASSERT_TRUE(installing);
    const auto staged = [&](const std::string& content) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(
            folder_ / ("app/products/cache/quellmar.part/" + vashel::sha1Hex(content)), ec);
        // On an error file_size returns the largest uintmax_t, which would pass the "> 0" wait
        // below before the file exists. A missing file therefore counts as 0.
        return ec ? std::uintmax_t{0} : bytes;
    };
    // Both files need some bytes before the pause; from an empty part there would be nothing to
    // continue.
    ASSERT_TRUE(eventually([&] { return staged(big) > 0 && staged(big + big) > 0; }));

    auto paused = request(ProductState::PauseInstall);
    ASSERT_TRUE(paused);
    EXPECT_EQ(finish(*paused), std::nullopt) << "the pause completes once the installer took it";
    EXPECT_EQ(downloads().pool.at("download-quellmar").state, DownloadState::Paused);
    // Measured only after the pause has completed, because these sizes are the offsets the resumed
    // requests must start from.
    const auto firstPart = staged(big);
    const auto secondPart = staged(big + big);
    EXPECT_GT(firstPart, 0u);
    EXPECT_LT(firstPart, size);
    // The pause leaves the installation's own completion open. A wait of 0 ms only asks for its
    // state.
    EXPECT_EQ(installing->wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Opened before the resume is requested, so that the continued transfers can run to their end.
    firstGate->open();
    secondGate->open();
    auto resumed = request(ProductState::ResumeInstall);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(finish(*resumed), std::nullopt);
    // The original installation request ends only now, after the resume, and without an error.
    EXPECT_EQ(finish(*installing), std::nullopt);
    expectInstalled(files, "1.0");
    const auto requests = service_.requests();
    // Each entry joins the file and its Range header, so a failed search below can print every
    // request that was made for the two files.
    std::vector<std::string> ranges;
    for (const auto& seen : requests) {
        if (seen.path == firstRoute) {
            ranges.push_back("first " + seen.header("Range"));
        } else if (seen.path == secondRoute) {
            ranges.push_back("second " + seen.header("Range"));
        }
    }
    // A range starts at a zero-based offset, so its first number equals the count of bytes already
    // held: a part of 65536 bytes asks for "bytes=65536-".
    EXPECT_NE(
        std::find(ranges.begin(), ranges.end(), "first bytes=" + std::to_string(firstPart) + "-"),
        ranges.end())
        << testing::PrintToString(ranges);
    EXPECT_NE(
        std::find(ranges.begin(), ranges.end(), "second bytes=" + std::to_string(secondPart) + "-"),
        ranges.end())
        << testing::PrintToString(ranges);
}

TEST_F(ProductInstallTest, ACancelRemovesTheStagingAndALaterInstallSucceeds) {
    const std::size_t size = 3000000;
    const std::string big(size, 't');
    auto files = releaseOne();
    files["big.bin"] = {big};
    publish("1.0", files);
    const std::string route = "/files/" + vashel::sha1Hex(big);
    // The returned gate is not kept, so the test never opens it, and the download cannot finish
    // before the cancel arrives.
    service_.serveTrickleHeld(route, size, 16384, 65536);
    startManager();
    auto installing = request(ProductState::InstallProduct);
    ASSERT_TRUE(installing);
    const std::filesystem::path staging = folder_ / "app/products/cache/quellmar.part";
    ASSERT_TRUE(
        eventually([&] { return std::filesystem::exists(staging / vashel::sha1Hex(big)); }));
    // The staging file is made before the request leaves: the cancel must
    // come once the service has it, or the count below would miss it.
    ASSERT_TRUE(eventually([&] { return service_.requestCount(route) == 1u; }));

    auto cancelled = request(ProductState::CancelInstall);
    ASSERT_TRUE(cancelled);
    // A cancelled installation ends without an error text, just like the cancel itself.
    EXPECT_EQ(finish(*installing), std::nullopt);
    EXPECT_EQ(finish(*cancelled), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(staging));
    // Waiting for Idle comes before the request count below, so that an installation started again
    // by the cancel would have had its chance to show.
    EXPECT_TRUE(restsIdle());
    EXPECT_FALSE(gameInstance());
    EXPECT_EQ(service_.requestCount(route), 1u) << "the cancelled installation started again";

    // Replaces the held transfer with the whole file. The content and its hash are the same, so
    // the published manifests still fit.
    service_.serveBytes(route, big);
    EXPECT_EQ(run(ProductState::InstallProduct), std::nullopt);
    expectInstalled(files, "1.0");
}

// One manager goes through all the failures in turn, so each of them must also leave it able to
// take the next request.
TEST_F(ProductInstallTest, EachFailureEndsItsRequestWithAnError) {
    startManager();
    // No product manifest: nothing to refresh from and nothing to install.
    EXPECT_EQ(run(ProductState::UpdateProductInfo), "UpdatingInfo error");
    EXPECT_EQ(run(ProductState::InstallProduct),
              "Failed to find components to install for the product");
    EXPECT_TRUE(restsIdle());
    // A refused installation must not leave even an empty product folder.
    EXPECT_FALSE(std::filesystem::exists(folder_ / productDir()));

    // Each row publishes its own version, spoils the answer for one file through serve, and names
    // the error that the installation must then report.
    struct Case {
        const char* name;
        const char* version;
        std::function<void(const std::string& route)> serve;
        model::LaunchErrors error;
    };
    const Case cases[] = {
        {"missing file", "2.0", [&](const std::string& r) { service_.serveStatus(r, 404, "gone"); },
         model::LaunchErrors::FAILED_TO_DOWNLOAD},
        {"wrong content", "3.0",
         [&](const std::string& r) { service_.serveBytes(r, "not the file"); },
         model::LaunchErrors::DOWNLOAD_HASH_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = releaseOne();
        // The case name is part of the content, so each case has its own hash and route and is not
        // affected by the answer set for the one before.
        files["broken.bin"] = {std::string("content of ") + c.name};
        publish(c.version, files);
        // Comes after publish(), so that the spoiled answer is the one that stands on this route.
        c.serve("/files/" + vashel::sha1Hex(files["broken.bin"].content));
        // Succeeds in both cases, because the manifests are intact and only one file behind them
        // is spoiled.
        ASSERT_EQ(run(ProductState::UpdateProductInfo), std::nullopt);
        const std::optional<std::string> error = run(ProductState::InstallProduct);
        ASSERT_TRUE(error);
        // rfind with position 0 can match only at the start, so this tests for a prefix: the text
        // must begin with the error's name and may go on with details.
        EXPECT_EQ(error->rfind(std::string(reflection::enumToString(c.error)), 0), 0u) << *error;
        // Without .version the folder does not count as installed, whatever other files were
        // already placed.
        EXPECT_FALSE(std::filesystem::exists(folder_ / (productDir() + ".version")));
    }
    // A release manifest other than the one the product manifest vouches for.
    publish("tampered", releaseOne());
    // Replaces the manifest after publish() has put the SHA-1 and size of the original text into
    // the product manifest, so the served text no longer matches them.
    service_.serveBytes("/manifests/tampered.json", releaseText({{"evil.exe", {"evil"}}}));
    EXPECT_EQ(run(ProductState::UpdateProductInfo), "UpdatingInfo error");
}

TEST_F(ProductInstallTest, RemovalKeepsWhatIsNotTheProducts) {
    const auto files = releaseOne();
    publish("1.0", files);
    startManager();
    ASSERT_EQ(run(ProductState::InstallProduct), std::nullopt);
    // A link inside the product folder is removed, never followed.
    folder_.write("outside/keep.txt", "keep");
    // Made after the installation, so the link is not part of the release that the removal knows.
    std::filesystem::create_directory_symlink(folder_ / "outside",
                                              folder_ / (gameDir() + "linked"));
    EXPECT_EQ(run(ProductState::RemoveProduct), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder_ / productDir()));
    EXPECT_EQ(read("outside/keep.txt"), "keep");

    // The product folder itself a link, or a folder without an installation: refused.
    std::filesystem::create_directories(folder_ / "app/products");
    // The path is written without the trailing slash that productDir() has, because with the slash
    // it would mean the folder behind the link and not the link itself.
    std::filesystem::create_directory_symlink(folder_ / "outside",
                                              folder_ / "app/products/quellmar");
    EXPECT_EQ(run(ProductState::RemoveProduct), "RemoveProduct error");
    EXPECT_EQ(read("outside/keep.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "app/products/quellmar"));
    // Removes the link and not its target, which clears the name for the real folder written next.
    std::filesystem::remove(folder_ / "app/products/quellmar");
    // A real folder with no .version in it: the user's file must survive the refused removal.
    folder_.write(productDir() + "letters/mine.txt", "mine");
    EXPECT_EQ(run(ProductState::RemoveProduct), "RemoveProduct error");
    EXPECT_EQ(read(productDir() + "letters/mine.txt"), "mine");
}

}  // namespace
