/*
 * Follows one file through the two steps of a Downloadable: prepare looks at the local copy and
 * settles the state and a missing digest, and download fetches the body into a ".part" file that
 * takes the final name once it has passed the checks. The tests vary the local copy, the answers
 * of the loopback service and what is known about the file, and then compare the files on disk,
 * the requests made and the log. Both steps return an empty optional when there is no error.
 * Several tests prepare a second object for the same path, as a later launch would.
 */
#include "launcher/core/game/launch/Downloadable.h"

#include "common/src/vashel/Sha1.h"
#include "tests/launcher/core/game/launch/DownloadFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using tarvelund_java::Downloadable;
using tarvelund_java::DownloadableState;
using Level = LogEntry::Level;
using model::LaunchErrors;

// Makes the same text each time: "0,7919,15838," and so on, cut to the exact size. The numbers
// keep changing, so a part continued at the wrong offset gives a different text.
std::string content(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += std::to_string(i * 7919) + ",";
    }
    text.resize(bytes);
    return text;
}

class DownloadableTest : public launch_test::DownloadFixture {
protected:
    const std::string body = content(5000);
    // Computed from body, so it has to be declared after it: members are initialised in the order
    // of declaration.
    const std::string digest = vashel::sha1Hex(body);

    // The local path is the same for every route, so a test that asks for several files works on
    // one local copy.
    std::shared_ptr<Downloadable> file(const std::string& route, std::optional<std::uint64_t> size,
                                       std::optional<std::string> sha1, bool https = true) {
        const std::string url = https ? service.httpsUrl(route) : service.httpUrl(route);
        return tarvelund_java::makeDownloadableFile(url, at("lib/a.jar"), "a.jar", size,
                                                    std::move(sha1));
    }
    std::optional<model::LaunchError> prepare(Downloadable& downloadable) {
        return downloadable.prepare(fs, sink(), *queue);
    }
    std::optional<model::LaunchError> download(Downloadable& downloadable) {
        auto outcome = downloadable.download(fs, sink(), *queue);
        // The bounded wait makes a download that hangs show up as a failed expectation.
        EXPECT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return outcome.get();
    }
    // Serves the body honouring ranges and counts what was asked for.
    void serveHonouringRange(const std::string& route) { service.serveBytes(route, body); }
};

TEST_F(DownloadableTest, PreparationLeavesAStateForEveryKindOfLocalCopy) {
    struct Case {
        const char* what;
        std::optional<std::string> local;  // none: no file
        DownloadableState state;
        // The bytes that can be used: 5000 for a complete file, 1200 for a short one that is
        // continued, none where the copy was dropped.
        std::optional<std::uint64_t> localSize;
        bool stays;      // the file is still in its place afterwards
        bool partHolds;  // the file became the part that the download continues
    };
    // Has the right length, so that the digest alone can give it away.
    const std::string corrupt = std::string(body.size(), 'x');
    // The expected size is 5000 bytes. A copy of 1200 may be the start of the file, so it is moved
    // to the ".part" name and kept. One of 5001 cannot be completed, and one of the right size
    // with a wrong digest cannot be repaired, so both are deleted.
    const Case cases[] = {
        {"missing", std::nullopt, DownloadableState::NeedsDownload, std::nullopt, false, false},
        {"complete", body, DownloadableState::Ready, body.size(), true, false},
        {"corrupt", corrupt, DownloadableState::NeedsDownload, std::nullopt, false, false},
        {"too long", body + "x", DownloadableState::NeedsDownload, std::nullopt, false, false},
        {"too short", body.substr(0, 1200), DownloadableState::NeedsDownload, 1200, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the ".part" file of the case before as well; it would otherwise be found by the
        // next preparation.
        std::filesystem::remove_all(at("lib").native());
        if (c.local) {
            write("lib/a.jar", *c.local);
        }
        auto downloadable = file("/a.jar", body.size(), digest);
        // A bad local copy is no error: the state tells that a download is needed.
        EXPECT_FALSE(prepare(*downloadable));
        EXPECT_EQ(downloadable->state, c.state);
        EXPECT_EQ(downloadable->localSize.get(), c.localSize);
        EXPECT_EQ(exists("lib/a.jar"), c.stays);
        EXPECT_EQ(exists("lib/a.jar.part"), c.partHolds);
        if (c.partHolds) {
            EXPECT_EQ(read("lib/a.jar.part"), *c.local);
        }
    }
    // A digest is known every time: no sidecar is asked for.
    EXPECT_EQ(service.requestCount("/a.jar.sha1"), 0u);
    EXPECT_TRUE(logged(Level::Warn, "Local file " + at("lib/a.jar").nativeString() +
                                        " has wrong SHA-1 hash, expected " + digest));
    EXPECT_TRUE(logged(Level::Info, "Deleted Local file "));
}

TEST_F(DownloadableTest, AnUpperCaseDigestIsTheSameDigest) {
    write("lib/a.jar", body);
    std::string upper = digest;
    for (auto& c : upper) {
        // toupper is undefined for negative values, hence the step through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto downloadable = file("/a.jar", body.size(), upper);
    EXPECT_FALSE(prepare(*downloadable));
    EXPECT_EQ(downloadable->state, DownloadableState::Ready);
    // An empty log shows that the copy was accepted without a warning about its hash.
    EXPECT_TRUE(entries().empty());

    // With the file gone, preparing the same object again must take it from Ready back to needing
    // a download. The downloaded body is then checked against the upper-case digest too.
    std::filesystem::remove(at("lib/a.jar").native());
    serveHonouringRange("/a.jar");
    EXPECT_FALSE(prepare(*downloadable));
    EXPECT_FALSE(download(*downloadable));
    EXPECT_EQ(read("lib/a.jar"), body);
}

TEST_F(DownloadableTest, SidecarsFillAMissingDigest) {
    struct Case {
        const char* what;
        std::optional<std::string> answer;  // none: 404
        std::optional<std::string> sha1;
    };
    // An answer counts as a digest when 40 hexadecimal characters remain after white space is cut
    // off; it is stored in lower case. With 39 or 41 characters, or a "g" among them, the digest
    // stays unknown. The accepted case has to come first, since log entries stay from case to case
    // and it expects no warning.
    const Case cases[] = {
        {"upper case in white space", "  " + std::string(40, 'A') + "\r\n", std::string(40, 'a')},
        {"39 characters", std::string(39, 'a'), std::nullopt},
        {"41 characters", std::string(41, 'a'), std::nullopt},
        {"not hexadecimal", std::string(39, 'a') + "g", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer) {
            service.serveBytes("/side.jar.sha1", *c.answer);
        } else {
            service.serveStatus("/side.jar.sha1", 404);
        }
        // The service counts across the whole loop, so each case compares with the count before
        // its own request.
        const std::size_t asked = service.requestCount("/side.jar.sha1");
        auto downloadable = file("/side.jar", std::nullopt, std::nullopt);
        // A digest that cannot be fetched does not make the preparation fail.
        EXPECT_FALSE(prepare(*downloadable));
        EXPECT_EQ(service.requestCount("/side.jar.sha1"), asked + 1);
        EXPECT_EQ(downloadable->sha1, c.sha1);
        EXPECT_EQ(downloadable->state, DownloadableState::NeedsDownload);
        EXPECT_EQ(logged(Level::Warn, "Couldn't fetch SHA1 checksum for " + downloadable->url),
                  !c.sha1);
    }
}

TEST_F(DownloadableTest, APlainHttpSidecarNeverVouchesForAPlainHttpDownload) {
    // Both the file and its digest as one on the network could change them.
    const std::string tampered = "changed on the way";
    service.serveBytes("/plain.jar", tampered);
    // The digest fits the changed body, so a comparison of the two would find nothing wrong; the
    // sidecar must not be asked for at all.
    service.serveBytes("/plain.jar.sha1", vashel::sha1Hex(tampered));
    auto downloadable = file("/plain.jar", std::nullopt, std::nullopt, false);
    EXPECT_FALSE(prepare(*downloadable));
    EXPECT_EQ(service.requestCount("/plain.jar.sha1"), 0u);
    EXPECT_FALSE(downloadable->sha1);
    EXPECT_TRUE(logged(Level::Warn, "Not fetching a SHA1 checksum for " + downloadable->url));

    const auto refused = download(*downloadable);
    ASSERT_TRUE(refused);
    // The refusal comes before a request for the file is made, which sets this error apart from
    // FAILED_TO_DOWNLOAD.
    EXPECT_EQ(refused->error, LaunchErrors::FAILED_TO_START_DOWNLOAD);
    EXPECT_EQ(service.requestCount("/plain.jar"), 0u);
    EXPECT_FALSE(exists("lib/a.jar"));
    EXPECT_FALSE(logged(Level::Info, "passed checksum check"));
}

TEST_F(DownloadableTest, ALocalFileWithoutSizeOrDigestIsAssumedGood) {
    service.serveStatus("/a.jar.sha1", 404);
    write("lib/a.jar", "whatever");
    auto downloadable = file("/a.jar", std::nullopt, std::nullopt);
    EXPECT_FALSE(prepare(*downloadable));
    EXPECT_EQ(downloadable->state, DownloadableState::Ready);
    // The size was unknown and is filled in from the local file: "whatever" has 8 bytes.
    EXPECT_EQ(downloadable->size, 8u);
    EXPECT_TRUE(logged(Level::Warn, "Have local file "));
}

// Unlike a wrong file, a folder is not deleted to make room: the preparation ends with an error.
TEST_F(DownloadableTest, AFolderInTheFilesPlaceCannotBeUsed) {
    std::filesystem::create_directories(at("lib/a.jar").native());
    auto downloadable = file("/a.jar", body.size(), digest);
    const auto error = prepare(*downloadable);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, LaunchErrors::CANT_ACCESS_FILE);
    EXPECT_FALSE(error->details);
    EXPECT_EQ(error->url, downloadable->url);
    EXPECT_TRUE(logged(Level::Error,
                       "Local file " + at("lib/a.jar").nativeString() + " isn't a valid file"));
}

TEST_F(DownloadableTest, AMissingFileIsDownloadedAndVerified) {
    serveHonouringRange("/a.jar");
    auto downloadable = file("/a.jar", body.size(), digest);
    ASSERT_FALSE(prepare(*downloadable));
    EXPECT_FALSE(download(*downloadable));
    // A finished download leaves the state at Downloading; Ready is set by a preparation that
    // finds the file complete.
    EXPECT_EQ(downloadable->state, DownloadableState::Downloading);
    EXPECT_EQ(read("lib/a.jar"), body);
    EXPECT_FALSE(exists("lib/a.jar.part"));
    EXPECT_EQ(downloadable->localSize.get(), body.size());
    EXPECT_TRUE(logged(Level::Info, "Downloaded " + downloadable->url + " to "));

    // Installed now: a second preparation finds it complete and asks for nothing.
    auto again = file("/a.jar", body.size(), digest);
    EXPECT_FALSE(prepare(*again));
    EXPECT_EQ(again->state, DownloadableState::Ready);
    // Still the one request of the first download.
    EXPECT_EQ(service.requestCount("/a.jar"), 1u);
}

TEST_F(DownloadableTest, APartialFileIsContinuedWhereTheServerHonoursTheRange) {
    serveHonouringRange("/a.jar");
    // The copy of 1800 bytes becomes the part, and the request asks for the rest from offset 1800.
    // The part and the remaining 3200 bytes together have to match the digest.
    write("lib/a.jar", body.substr(0, 1800));
    auto downloadable = file("/a.jar", body.size(), digest);
    ASSERT_FALSE(prepare(*downloadable));
    EXPECT_FALSE(download(*downloadable));
    EXPECT_EQ(read("lib/a.jar"), body);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=1800-");
}

TEST_F(DownloadableTest, AServerIgnoringTheRangeRestartsTheFile) {
    service.serveIgnoringRange("/a.jar", body);
    write("lib/a.jar", body.substr(0, 1800));
    auto downloadable = file("/a.jar", body.size(), digest);
    ASSERT_FALSE(prepare(*downloadable));
    EXPECT_FALSE(download(*downloadable));
    EXPECT_EQ(read("lib/a.jar"), body);
    EXPECT_FALSE(exists("lib/a.jar.part"));
    const auto requests = service.requests();
    // The answer to the first request starts at byte 0, so adding it to the 1800 bytes in the part
    // would spoil the file. The second request has no Range header and fetches the body from the
    // start.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=1800-");
    EXPECT_EQ(requests[1].header("Range"), "");
}

TEST_F(DownloadableTest, ADroppedConnectionLeavesAPartThatTheNextLaunchContinues) {
    service.serveDropMidBody("/a.jar", body, 2048);
    auto downloadable = file("/a.jar", body.size(), digest);
    ASSERT_FALSE(prepare(*downloadable));
    const auto error = download(*downloadable);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, LaunchErrors::FAILED_TO_DOWNLOAD);
    EXPECT_FALSE(exists("lib/a.jar"));
    // The 2048 bytes that arrived stay under the ".part" name, while the final name stays free: a
    // file there would look like an installed one.
    EXPECT_EQ(read("lib/a.jar.part"), body.substr(0, 2048));
    EXPECT_TRUE(logged(Level::Error, "Unable to download " + downloadable->url));

    serveHonouringRange("/a.jar");
    // A new object knows nothing of the first attempt, so the offset it continues from has to come
    // from the part on disk.
    auto next = file("/a.jar", body.size(), digest);
    ASSERT_FALSE(prepare(*next));
    EXPECT_EQ(next->state, DownloadableState::NeedsDownload);
    EXPECT_EQ(next->localSize.get(), 2048u);
    EXPECT_FALSE(download(*next));
    EXPECT_EQ(read("lib/a.jar"), body);
    EXPECT_EQ(service.requests().back().header("Range"), "bytes=2048-");
}

TEST_F(DownloadableTest, ErrorAnswersNeverReachTheFile) {
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        service.serveStatus("/a.jar", status, "error page");
        // Written anew in each round, so that both statuses meet a part of 100 bytes. The text of
        // the error page must not be added to it, and the part stays for a later attempt.
        write("lib/a.jar.part", body.substr(0, 100));
        auto downloadable = file("/a.jar", body.size(), digest);
        ASSERT_FALSE(prepare(*downloadable));
        ASSERT_EQ(downloadable->localSize.get(), 100u);
        const auto error = download(*downloadable);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error, LaunchErrors::FAILED_TO_DOWNLOAD);
        EXPECT_EQ(error->details, "HTTP status " + std::to_string(status));
        EXPECT_EQ(error->url, downloadable->url);
        EXPECT_EQ(error->name, "a.jar");
        EXPECT_FALSE(exists("lib/a.jar"));
        EXPECT_EQ(read("lib/a.jar.part"), body.substr(0, 100));
    }
}

TEST_F(DownloadableTest, AWrongDigestIsFetchedOnceMoreAndThenReported) {
    // As long as the real body, so the size check passes and the digest has to find the
    // difference.
    const std::string wrong = std::string(body.size(), 'w');
    service.serveBytes("/a.jar", wrong);
    write("lib/a.jar", "the copy in place stays until a verified one replaces it");
    auto downloadable = file("/a.jar", body.size(), digest);
    // There is no preparation here on purpose: it would remove the wrong local copy, and the test
    // needs that copy in place to show that a failed download leaves it alone.
    const auto error = download(*downloadable);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, LaunchErrors::DOWNLOAD_HASH_MISMATCH);
    // The first fetch and one repeat; a second mismatch is reported instead of fetched again.
    EXPECT_EQ(service.requestCount("/a.jar"), 2u);
    EXPECT_EQ(read("lib/a.jar"), "the copy in place stays until a verified one replaces it");
    // A part with a wrong digest is worth nothing to a later attempt, so it is removed and the
    // local size is cleared with it.
    EXPECT_FALSE(exists("lib/a.jar.part"));
    EXPECT_FALSE(downloadable->localSize.get());
    EXPECT_TRUE(logged(Level::Error, "Download from " + downloadable->url +
                                         " had invalid checksum! Expected: " + digest +
                                         " got: " + vashel::sha1Hex(wrong)));
}

TEST_F(DownloadableTest, AnEmptyBodyMakesAnEmptyFile) {
    service.serveBytes("/empty", "");
    // A size of 0 is a known size, unlike an absent one. The folder "e" does not exist yet, so the
    // download also has to create it.
    auto downloadable = tarvelund_java::makeDownloadableFile(
        service.httpsUrl("/empty"), at("e/empty"), "empty", 0, vashel::sha1Hex(""));
    EXPECT_FALSE(download(*downloadable));
    EXPECT_TRUE(exists("e/empty"));
    EXPECT_EQ(read("e/empty"), "");
}

TEST_F(DownloadableTest, AFileWithoutAnyDigestComesOnlyOverHttps) {
    service.serveStatus("/a.jar.sha1", 404);
    serveHonouringRange("/a.jar");

    auto plain = file("/a.jar", std::nullopt, std::nullopt, false);
    ASSERT_FALSE(prepare(*plain));
    const auto refused = download(*plain);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, LaunchErrors::FAILED_TO_START_DOWNLOAD);
    EXPECT_EQ(service.requestCount("/a.jar"), 0u);
    EXPECT_FALSE(exists("lib/a.jar"));

    // The same file without a digest is accepted over https, with a warning in place of the
    // checksum check.
    auto secure = file("/a.jar", std::nullopt, std::nullopt, true);
    ASSERT_FALSE(prepare(*secure));
    EXPECT_FALSE(download(*secure));
    EXPECT_EQ(read("lib/a.jar"), body);
    EXPECT_TRUE(logged(Level::Warn, "Download from " + secure->url + " has no checksum"));
    // A file that was not compared with a digest must not be logged as having passed.
    EXPECT_FALSE(logged(Level::Debug, "Download from " + secure->url + " passed checksum check."));
}

}  // namespace
