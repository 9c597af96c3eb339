// The component update in process: what the progress window is told, and the
// checks of the files it places.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "application/bootstrap/ComponentOperations.h"
#include "application/bootstrap/VashelUpdate.h"
#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/fixtures/content_service/ContentService.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

namespace bootstrap {
namespace {

using test_support::TempFolder;

// Turns each call into one line of text, so that a test can check order and content together. The
// list is guarded by `lock_`, as calls may come from a thread other than the test's.
class RecordingWindow final : public ProgressWindow {
public:
    // The cast cuts off the fraction, so 84.9 is recorded as "progress 84".
    void setProgress(double percent) override { add("progress " + std::to_string(int(percent))); }
    void setStatusText(const std::string& text) override { add("status " + text); }
    void setDetailText(const std::string& text) override { add("detail " + text); }
    void show() override { add("show"); }
    // Only a change is recorded; repeating the current state adds no line.
    void setIndeterminate(bool on) override {
        if (on != indeterminate_) {
            indeterminate_ = on;
            add(on ? "marquee" : "bar");
        }
    }
    // Returns a copy made under the lock, so the caller can walk through it while further calls
    // arrive.
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }

private:
    void closeWindow() override { add("close"); }
    void add(std::string call) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::move(call));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
    bool indeterminate_ = false;
};

ChosenRelease chosen(const vantor::test::PublishedRelease& release) {
    return {release.version, release.manifestUrl, release.manifestSha1};
}

// Runs a whole update against a local content service and then checks the placed files and the
// recorded calls. The release mixes a larger file, an empty one and one in a subfolder.
TEST(ComponentProgress, TheWindowFollowsTheUpdateFromShowToCleanUp) {
    ASSERT_TRUE(vantor::net::initNetworking());
    vantor::test::ContentService content;
    const auto release = content.publish("launcher-core", "3.0",
                                         {{"a.txt", std::string(50000, 'a'), false, false},
                                          {"empty", "", false, false},
                                          {"bin/run", "#!/bin/sh\n", true, true}});
    TempFolder folder;
    RecordingWindow window;
    // RecordingWindow does nothing to register itself, so this shows that the ProgressWindow base
    // does it on construction.
    EXPECT_EQ(currentProgressWindow(), &window);
    vantor::net::NetQueue queue;
    // The update reports its result on standard output, so the capture must start before the call.
    // The exact comparison below also rules out any other output.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(UpdateVashelComponent(queue, vantor::filesystem::default_bootstrap_filesystem(),
                                      chosen(release), "Test component", folder.at("game"),
                                      folder.at("tmp/VashelStaging"), window));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OK\n");
    EXPECT_EQ(folder.read("game/.version"), "3.0");
    EXPECT_EQ(folder.read("game/empty"), "");
    EXPECT_EQ(folder.read("game/a.txt"), std::string(50000, 'a'));
    EXPECT_FALSE(std::filesystem::exists(folder / "tmp/VashelStaging"));

    const auto calls = window.calls();
    // Must be an ASSERT, because the next check takes the first four entries and `back` needs a
    // list that is not empty.
    ASSERT_GE(calls.size(), 8u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                ::testing::ElementsAre("show", "progress 0", "status Updating Test component...",
                                       "detail "));
    EXPECT_THAT(calls, ::testing::Contains("detail Downloading manifest..."));
    EXPECT_THAT(calls, ::testing::Contains("detail Downloading update files..."));
    EXPECT_EQ(calls.back(), "marquee") << "cleaning up is shown as a marquee";
    // Between the stages the bar only moves forward: 0-5, 5-85, 85-100.
    int last = 0;
    // "progress " is nine characters long, so substr(9) of "progress 42" is "42". Equal values may
    // follow each other, but a smaller one fails.
    for (const std::string& call : calls) {
        if (call.rfind("progress ", 0) == 0) {
            const int value = std::stoi(call.substr(9));
            EXPECT_GE(value, last) << call;
            EXPECT_LE(value, 100);
            last = value;
        }
    }
    // The steps forward alone would also hold for a bar that stopped early; 85 shows that it got
    // past the download stage.
    EXPECT_GE(last, 85);
}

TEST(ComponentProgress, OperationsRefuseTargetsOutsideTheFolderAndForeignSources) {
    TempFolder folder;
    auto& fs = vantor::filesystem::default_bootstrap_filesystem();
    const auto staging = folder.at("staging");
    // Named with forty characters like a SHA-1 digest and really present in staging, so in the
    // copy cases the destination alone is at fault.
    folder.write("staging/" + std::string(40, 'a'), "content");
    folder.write("secret", "keep");
    // "a/../../x" goes down one folder and up two, so it ends outside although it starts inside.
    // The empty destination names no entry below the folder and is refused as well.
    const struct {
        product::FileOperationKind kind;
        std::string source;
        std::string destination;
    } refused[] = {
        {product::FileOperationKind::CopyFile, std::string(40, 'a'), "../secret"},
        {product::FileOperationKind::CopyFile, std::string(40, 'a'), "/tmp/x"},
        {product::FileOperationKind::DeleteFile, "", "../secret"},
        {product::FileOperationKind::Rmdir, "", "a/../../x"},
        {product::FileOperationKind::Mkdir, "", ""},
    };
    for (const auto& r : refused) {
        product::FileOperation op;
        op.kind = r.kind;
        op.source = staging / r.source;
        op.destination = vantor::filesystem::path::parseComponents(r.destination);
        std::error_code ec;
        std::string reason;
        EXPECT_FALSE(applyOperation(fs, op, folder.at("game"), staging, ec, reason))
            << r.destination;
        EXPECT_EQ(ec, std::errc::permission_denied) << r.destination;
    }
    // The reverse of the table: the destination is fine, but the source exists outside the staging
    // folder. Being readable is not enough for a file to be copied.
    product::FileOperation foreign;
    foreign.kind = product::FileOperationKind::CopyFile;
    foreign.source = folder.at("secret");
    foreign.destination = "copied";
    std::error_code ec;
    std::string reason;
    EXPECT_FALSE(applyOperation(fs, foreign, folder.at("game"), staging, ec, reason));
    EXPECT_EQ(folder.read("secret"), "keep");
    EXPECT_FALSE(std::filesystem::exists(folder / "game/copied"));
}

// The staged file carries the digest of "expected" as its name but holds "tampered". Both are 8
// bytes long, so a size check passes and only hashing the content finds the difference.
TEST(ComponentProgress, ACopyWhoseContentDiffersLeavesTheTargetAsItWas) {
    TempFolder folder;
    auto& fs = vantor::filesystem::default_bootstrap_filesystem();
    const std::string digest = vantor::test::ContentService::sha1Of("expected");
    folder.write("staging/" + digest, "tampered");
    folder.write("game/file", "old");
    product::FileOperation op;
    op.kind = product::FileOperationKind::CopyFile;
    op.source = folder.at("staging") / digest;
    op.destination = "file";
    op.sha1 = digest;
    op.size = 8;  // "expected" and "tampered" alike
    std::error_code ec;
    std::string reason;
    EXPECT_FALSE(applyOperation(fs, op, folder.at("game"), folder.at("staging"), ec, reason));
    EXPECT_EQ(reason, "staged file has SHA-1 " + vantor::test::ContentService::sha1Of("tampered") +
                          " instead of " + digest);
    EXPECT_EQ(folder.read("game/file"), "old");
    // A refused copy must not leave its partial file beside the target either.
    EXPECT_FALSE(std::filesystem::exists(folder / "game/file.part"));

    // The same operation succeeds once the content fits its digest, so the refusal above came from
    // the content and not from the paths. The executable flag is set only now, to check the
    // owner's execute permission on the placed file.
    folder.write("staging/" + digest, "expected");
    op.executable = true;
    ASSERT_TRUE(applyOperation(fs, op, folder.at("game"), folder.at("staging"), ec, reason))
        << reason;
    EXPECT_EQ(folder.read("game/file"), "expected");
    EXPECT_NE(std::filesystem::status(folder / "game/file").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
}

TEST(ComponentProgress, AFullDiskKeepsTheSystemsReasonAndTheOldFile) {
    TempFolder folder;
    // Creates the game folder, which has to exist before a disk can be mounted on it.
    folder.write("game/file", "old");
    // Declared after `folder`, so it is destroyed first, while the folder it is mounted on still
    // exists.
    const test_support::SmallDisk disk(folder / "game", 32 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    // The mount hides what the folder held before, so the old file is written again, this time
    // onto the small disk.
    folder.write("game/file", "old");
    auto& fs = vantor::filesystem::default_bootstrap_filesystem();
    // 64 KiB cannot fit on a 32 KiB disk. The staging folder lies outside the mount, so the staged
    // file is complete and only the copy runs out of space.
    const std::string content(64 * 1024, 'c');
    const std::string digest = vantor::test::ContentService::sha1Of(content);
    folder.write("staging/" + digest, content);
    product::FileOperation op;
    op.kind = product::FileOperationKind::CopyFile;
    op.source = folder.at("staging") / digest;
    op.destination = "file";
    op.sha1 = digest;
    op.size = content.size();
    std::error_code ec;
    std::string reason;
    EXPECT_FALSE(applyOperation(fs, op, folder.at("game"), folder.at("staging"), ec, reason));
    // The error has to survive whatever cleaning up follows the failed write, both as the code and
    // in the text.
    EXPECT_EQ(ec, std::errc::no_space_on_device) << ec.message();
    EXPECT_THAT(reason, ::testing::HasSubstr("No space left on device"));
    EXPECT_EQ(folder.read("game/file"), "old");
}

}  // namespace
}  // namespace bootstrap
