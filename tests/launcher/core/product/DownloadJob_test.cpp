/*
 * Runs single download jobs against servers on this machine and checks three things: the staged
 * file, the reported error and the requests that were sent. planned() describes a download whose
 * staging file is named after the SHA-1 of the content, so a test can plant a partial file under
 * that name before the job starts and read the result there afterwards. DownloadJob::create() sets
 * the transfer going by itself, and runToEnd() waits for its end and returns its error. A test
 * that has to act during the transfer creates the job itself and holds the answer back with a
 * gate.
 */
#include "launcher/core/product/DownloadJob.h"

#include <condition_variable>

#include "tests/fixtures/loopback_service/WholeBodyServer.h"
#include "tests/launcher/core/product/ProductFixture.h"

namespace {

using model::LaunchErrors;
using product::DownloadJob;
using product_test::contentOf;

class DownloadJobTest : public product_test::ProductFixture {
protected:
    // Describes a raw download, for which the digest of the content and the digest of the
    // transferred bytes are the same. Tests of other kinds change downloadSha1 and size afterwards
    // but leave sha1, which names the staging file.
    product::PlannedDownload planned(const std::string& content, const std::string& route) {
        product::PlannedDownload download;
        download.kind = vashel::DownloadKind::Raw;
        download.sha1 = vashel::sha1Hex(content);
        download.downloadSha1 = download.sha1;
        download.url = service_.httpUrl(route);
        download.size = content.size();
        download.stagingPath = staging_ / download.sha1;
        return download;
    }

    // Waits (at most a minute) until the job says it finished; the wakeup may
    // come before the test waits, so the state is polled between wakeups.
    static bool finishes(DownloadJob& job, std::condition_variable& wakeup) {
        // The steady clock is used so that a change of the system time can neither shorten nor
        // lengthen the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The mutex is local and only there because wait_for() needs one. The job does not share
        // it, so a wakeup can slip in between the check and the wait; the 40 ms limit below then
        // bounds the delay.
        std::mutex mutex;
        std::unique_lock<std::mutex> lock(mutex);
        while (!job.isFinished()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            wakeup.wait_for(lock, std::chrono::milliseconds(40));
        }
        return true;
    }

    // Runs the job to its end and returns its error.
    std::optional<model::LaunchError> runToEnd(const product::PlannedDownload& download) {
        auto wakeup = std::make_shared<std::condition_variable>();
        auto job = DownloadJob::create(download, fs_, queue_, wakeup);
        if (!finishes(*job, *wakeup)) {
            // After a timeout the job is cancelled and given another minute to stop, so that it
            // does not go on using the queue and the staging folder while the fixture is taken
            // down.
            job->cancel();
            ADD_FAILURE() << "the download of " << download.url << " did not finish within 60 s";
            finishes(*job, *wakeup);
        }
        return job->error();
    }

    std::string staged(const product::PlannedDownload& download) const {
        return folder_.read("staging/" + download.sha1);
    }
};

TEST_F(DownloadJobTest, StartsFreshResumesOrSkipsByWhatIsStaged) {
    const std::string content = contentOf("job", 400000);
    service_.serveBytes("/file", content);
    struct Case {
        const char* name;
        std::optional<std::string> partial;
        std::size_t requests;
        std::string range;
    };
    // The staged size decides first: 150000 of 400000 bytes are resumed from byte 150000, and a
    // longer file is started over. At equal size the content decides: a match needs no request at
    // all, a mismatch is fetched again without a range.
    const Case cases[] = {
        {"nothing staged", std::nullopt, 1, ""},
        {"a shorter partial file", content.substr(0, 150000), 1, "bytes=150000-"},
        {"the whole file", content, 0, ""},
        {"the right size, wrong content", std::string(content.size(), 'x'), 1, ""},
        {"a longer file", content + "tail", 1, ""},
    };
    // The service keeps its list of requests through the whole test, so each case is judged by how
    // far the list grew.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto download = planned(content, "/file");
        // All cases share one content and therefore one staging file; without this, the finished
        // file of one case would be the start of the next.
        std::filesystem::remove_all(folder_ / "staging");
        if (c.partial) {
            folder_.write("staging/" + download.sha1, *c.partial);
        }
        const auto error = runToEnd(download);
        // The message is only evaluated when the check fails, which is when error holds a value
        // and may be dereferenced.
        EXPECT_FALSE(error) << error->toString();
        EXPECT_TRUE(staged(download) == content) << staged(download).size() << " bytes staged";
        const auto requests = service_.requests();
        std::string seen;
        for (const auto& request : requests) {
            seen += request.target + " [" + request.header("Range") + "]\n";
        }
        ASSERT_EQ(requests.size(), before + c.requests) << seen;
        // With no request in this case, back() would be a request of an earlier case.
        if (c.requests) {
            EXPECT_EQ(requests.back().header("Range"), c.range);
        }
        before = requests.size();
    }
}

TEST_F(DownloadJobTest, AServerIgnoringTheRangeStillGivesTheFile) {
    const std::string content = contentOf("ignored", 100000);
    service_.serveIgnoringRange("/file", content);
    const auto download = planned(content, "/file");
    // The job asks for the bytes from 30000 on but is sent all 100000. Appending them would give
    // 130000 bytes, so the comparison below shows that the answer is recognised as a whole file.
    folder_.write("staging/" + download.sha1, content.substr(0, 30000));
    const auto error = runToEnd(download);
    EXPECT_FALSE(error) << error->toString();
    EXPECT_TRUE(staged(download) == content);
}

TEST_F(DownloadJobTest, AServerThatCannotResumeGivesTheFileFromTheStart) {
    const std::string content = contentOf("whole", 100000);
    vantor::test::WholeBodyServer whole(content);
    auto download = planned(content, "/file");
    download.url = whole.url("/file");
    folder_.write("staging/" + download.sha1, content.substr(0, 30000));
    const auto error = runToEnd(download);
    EXPECT_FALSE(error) << error->toString();
    EXPECT_TRUE(staged(download) == content) << staged(download).size() << " bytes staged";
    // An empty entry is a request without a Range header. The fallback to a full download belongs
    // to the same job and does not surface as an error.
    EXPECT_EQ(whole.ranges(), (std::vector<std::string>{"bytes=30000-", ""}))
        << "one resumed attempt, then one from byte 0";
}

TEST_F(DownloadJobTest, FailuresAreReportedAndErrorPagesStayOutOfTheFile) {
    const std::string content = contentOf("fail", 50000);
    service_.serveStatus("/missing", 404, "<html>not found</html>");
    service_.serveBytes("/other", contentOf("other", 50000));
    auto download = planned(content, "/missing");
    // The planted 1000 bytes must come through the 404 unchanged, so that a later job can still
    // resume from them.
    folder_.write("staging/" + download.sha1, content.substr(0, 1000));
    std::optional<model::LaunchError> error = runToEnd(download);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, LaunchErrors::FAILED_TO_DOWNLOAD);
    EXPECT_EQ(error->details, "HTTP status 404");
    EXPECT_TRUE(staged(download) == content.substr(0, 1000));

    std::filesystem::remove_all(folder_ / "staging");
    // The other content has the same 50000 bytes in length, so the size cannot give it away and
    // the digest has to.
    download = planned(content, "/other");
    error = runToEnd(download);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, LaunchErrors::DOWNLOAD_HASH_MISMATCH);
    EXPECT_EQ(error->url, service_.httpUrl("/other"));
}

// The refused error page must not read as a disk failure.
TEST_F(DownloadJobTest, AnErrorStatusIsReportedWithTheAddressWhetherOrNotAPartIsStaged) {
    const std::string content = contentOf("status", 50000);
    struct Case {
        int status;
        bool partial;
    };
    for (const Case c : {Case{500, false}, Case{400, false}, Case{404, false}, Case{500, true},
                         Case{503, false}}) {
        SCOPED_TRACE(std::to_string(c.status) + (c.partial ? " resuming" : " fresh"));
        const std::string route = "/status/" + std::to_string(c.status);
        // The page of 20000 bytes is longer than the planted part and shorter than the content, so
        // any of it written to the staging file would show in the comparison.
        service_.serveStatus(route, c.status, std::string(20000, 'e'));
        const auto download = planned(content, route);
        // The content, and with it the name of the staging file, is the same in each case, so a
        // part planted for one must not reach the next.
        std::filesystem::remove_all(folder_ / "staging");
        if (c.partial) {
            folder_.write("staging/" + download.sha1, content.substr(0, 1000));
        }
        const std::optional<model::LaunchError> error = runToEnd(download);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error, LaunchErrors::FAILED_TO_DOWNLOAD);
        EXPECT_EQ(error->details, "HTTP status " + std::to_string(c.status));
        EXPECT_EQ(error->url, service_.httpUrl(route));
        EXPECT_TRUE(staged(download) == (c.partial ? content.substr(0, 1000) : ""))
            << "the error page stays out of the staged file";
    }
}

TEST_F(DownloadJobTest, ACancelDuringTheTransferEndsWithoutErrorAndKeepsThePartialFile) {
    const std::string content = contentOf("cancel", 50000);
    auto gate = service_.serveGated("/file", content);
    const auto download = planned(content, "/file");
    folder_.write("staging/" + download.sha1, "partial");
    auto wakeup = std::make_shared<std::condition_variable>();
    auto job = DownloadJob::create(download, fs_, queue_, wakeup);
    // Cancelling before the request has arrived would test a job that is not yet transferring.
    ASSERT_TRUE(gate->waitForInFlight(1));
    job->cancel();
    // The job has to end while the server still holds the answer back. The gate is opened before
    // the result is asserted, so the held request is let go even when the wait failed.
    const bool finished = finishes(*job, *wakeup);
    gate->open();
    ASSERT_TRUE(finished) << "the cancelled download did not finish within 60 s";
    EXPECT_FALSE(job->error());
    EXPECT_EQ(staged(download), "partial");
}

TEST_F(DownloadJobTest, AnLzmaDownloadIsCheckedAgainstItsOwnDigest) {
    const std::string content = contentOf("packed", 50000);
    const std::string packed = testing_support::encodeLzmaAlone(content);
    service_.serveBytes("/file.lzma", packed);
    auto download = planned(content, "/file.lzma");
    download.kind = vashel::DownloadKind::Lzma;
    // downloadSha1 and size describe the packed bytes, while sha1 still describes the unpacked
    // content and names the file. The job checks and stages the packed form; it does not unpack.
    download.downloadSha1 = vashel::sha1Hex(packed);
    download.size = packed.size();
    EXPECT_FALSE(runToEnd(download));
    EXPECT_TRUE(staged(download) == packed);
}

}  // namespace
