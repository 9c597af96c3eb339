/*
 * Checks single steps of a launch without starting a game: filling in arguments, unpacking
 * natives, rebuilding asset folders, installing version files and keeping the download record. The
 * file steps work in a temp folder and write to a log sink whose lines the fixture collects.
 * Unpacking and installing return an optional error, so EXPECT_FALSE on their result means that
 * they succeeded. The record test uses the model stores of the process instead and adds its own
 * instance to them first.
 */
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/game/launch/AssetIndex.h"
#include "launcher/core/game/launch/GameFiles.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/game/starter/AssetReconstruction.h"
#include "launcher/core/game/starter/GameCommandLine.h"
#include "launcher/core/game/starter/LaunchDownloadRecord.h"
#include "launcher/core/game/starter/NativesExtraction.h"
#include "launcher/core/game/starter/VersionInstallation.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/launcher/core/game/starter/ZipFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = vantor::filesystem;
using model::LaunchErrors;
using starter_test::ZipEntry;
using tarvelund_java::GameLibrary;

class StarterStepsTest : public ::testing::Test {
protected:
    fs::path at(const std::string& relative) const { return folder_.at(relative); }
    void write(const std::string& relative, const std::string& content) const {
        folder_.write(relative, content);
    }
    std::string read(const std::string& relative) const { return folder_.read(relative); }
    // The status is taken without following links, so even a link that points nowhere counts as
    // existing. Otherwise an unpacked link could go unnoticed.
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(root_ / relative));
    }
    // Keeps only the message of each entry. The function refers to the fixture, so it must not be
    // used after the test.
    tarvelund_java::LaunchLogSink sink() {
        return [this](LogEntry entry) { lines.push_back(entry.message); };
    }
    // Compares whole lines, not parts of them.
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fs::base_filesystem& filesystem = fs::default_filesystem();
    test_support::TempFolder folder_{"starter"};
    // Refers into folder_, which therefore has to be declared before it.
    const std::filesystem::path& root_ = folder_.root();
    std::vector<std::string> lines;
};

TEST(GameCommandLineTest, PlaceholdersAreFilledOnceEach) {
    // The value of "loop" looks like a placeholder itself, which shows whether filled-in text is
    // read again.
    const std::map<std::string, std::string> values = {
        {"a", "1"}, {"b", "2"}, {"loop", "${a}"}, {"token", "secret-token"}};
    const tarvelund_java::PlaceholderLookup lookup = [&](const std::string& name) {
        // An unknown name gives an empty text, so its placeholder vanishes from the argument.
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    // An empty name is looked up like any other and gives nothing, so "x${}y" becomes "xy".
    // Without a closing brace the rest is kept as it stands: "${a}-${b" becomes "1-${b". A value
    // is not searched again, so "${loop}" ends as "${a}" and not as "1".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"${a}", "1"},
        {"x${a}${b}y", "x12y"},
        {"x${}y", "xy"},
        {"x${a", "x${a"},
        {"${a}-${b", "1-${b"},
        {"${unknown}", ""},
        {"${loop}", "${a}"},
        {"-Dk=${a}", "-Dk=1"},
    };
    for (const auto& [argumentTemplate, expected] : cases) {
        EXPECT_EQ(tarvelund_java::substitutePlaceholders(argumentTemplate, lookup), expected)
            << argumentTemplate;
    }
    // A blank follows each argument, an empty one included: "-cp ", "a " and " " together end in
    // two blanks.
    EXPECT_EQ(tarvelund_java::startParameters({"-cp", "a", ""}), "-cp a  ");
    // The class path of this platform (Linux) joins with ":".
    EXPECT_STREQ(tarvelund_java::classPathSeparator(), ":");
    // The secret is replaced wherever it occurs, also in the middle of the session text. The "-"
    // is in the list too but is left alone; replacing it would ruin the dashes of "--token" and
    // "--session".
    EXPECT_EQ(tarvelund_java::maskSecrets("--token secret-token --session token:secret-token:u",
                                          {"secret-token", "-"}),
              "--token <hidden> --session token:<hidden>:u");
}

TEST_F(StarterStepsTest, NativesAreUnpackedWithoutExcludedOrEscapingEntries) {
    // Two entries are ordinary files and one is a plain folder. The others try an excluded folder,
    // paths that climb out, a rooted path, a drive letter, a backslash and a link whose content is
    // its target. "sub/../../up.so" begins inside the target but ends one level above it.
    ASSERT_TRUE(starter_test::writeZip((root_ / "natives.jar").string(),
                                       {{"META-INF/MANIFEST.MF", "manifest"},
                                        {"lib.so", "native"},
                                        {"sub/", ""},
                                        {"sub/deeper.so", "deeper"},
                                        {"../escape.so", "x"},
                                        {"/rooted.so", "x"},
                                        {"C:/drive.so", "x"},
                                        {"back\\slash.so", "x"},
                                        {"sub/../../up.so", "x"},
                                        {"link.so", "/etc/passwd", true}}));
    const GameLibrary library(fs::path("n/natives.jar"), true, {"META-INF/"}, std::nullopt,
                              std::nullopt, std::nullopt);
    // Entries that are left out do not make the extraction fail, so no error comes back.
    EXPECT_FALSE(tarvelund_java::extractArchive(filesystem, at("natives.jar"), library,
                                                at("out/bin/n1"), sink()));
    EXPECT_EQ(read("out/bin/n1/lib.so"), "native");
    EXPECT_EQ(read("out/bin/n1/sub/deeper.so"), "deeper");
    EXPECT_FALSE(exists("out/bin/n1/META-INF"));
    EXPECT_FALSE(exists("out/bin/n1/link.so"));
    // These are the places where the refused entries would land if their names were followed. From
    // out/bin/n1, for example, "../escape.so" leads to out/bin/escape.so.
    for (const char* outside : {"out/bin/escape.so", "rooted.so", "out/bin/n1/C:", "up.so",
                                "out/bin/up.so", "out/bin/n1/back\\slash.so"}) {
        EXPECT_FALSE(exists(outside)) << outside;
    }
    std::size_t skipped = 0;
    for (const auto& line : lines) {
        // Searching backwards from position 0 matches only at the start of the line, and the
        // comparison adds 1 or 0.
        skipped += line.rfind("Skipped entry", 0) == 0;
    }
    // The six are the two climbing paths, the rooted one, the drive letter, the backslash and the
    // link. The excluded manifest is passed over without such a line.
    EXPECT_EQ(skipped, 6u);

    // The same archive, but the library is not marked as native. That is no error, and nothing is
    // unpacked.
    const GameLibrary notNative(fs::path("n/natives.jar"), false, {}, std::nullopt, std::nullopt,
                                std::nullopt);
    EXPECT_FALSE(tarvelund_java::extractArchive(filesystem, at("natives.jar"), notNative,
                                                at("out/bin/n2"), sink()));
    EXPECT_FALSE(exists("out/bin/n2/lib.so"));
}

TEST_F(StarterStepsTest, BrokenArchivesAreNativesErrors) {
    const GameLibrary library(fs::path("n.jar"), true, {}, std::nullopt, std::nullopt,
                              std::nullopt);
    // An archive that is not there gives the same kind of error as a damaged one; only the details
    // tell them apart.
    auto missing =
        tarvelund_java::extractArchive(filesystem, at("missing.jar"), library, at("out"), sink());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error, LaunchErrors::CANT_EXTRACT_NATIVES);
    EXPECT_EQ(missing->details, "Cannot open archive!");

    ASSERT_TRUE(
        starter_test::writeZip((root_ / "good.jar").string(), {{"a.so", std::string(20000, 'a')}}));
    std::string bytes = read("good.jar");
    // Damage the compressed data, leaving the directory readable.
    for (std::size_t i = 40; i < 80; ++i) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    write("bad.jar", bytes);
    auto corrupt =
        tarvelund_java::extractArchive(filesystem, at("bad.jar"), library, at("out"), sink());
    ASSERT_TRUE(corrupt);
    EXPECT_EQ(corrupt->error, LaunchErrors::CANT_EXTRACT_NATIVES);
    ASSERT_TRUE(corrupt->details);
    // Only the beginning is compared, because the text after it depends on the error that the
    // library reports.
    EXPECT_EQ(corrupt->details->rfind("Minizip error while extracting: ", 0), 0u);
    ASSERT_TRUE(corrupt->file);
}

TEST_F(StarterStepsTest, EntryNamesLongerThanAPathRefuseTheArchive) {
    const GameLibrary library(fs::path("n.jar"), true, {}, std::nullopt, std::nullopt,
                              std::nullopt);
    // 4096 bytes fill a path buffer with no room for its end; 5000 overrun it.
    for (const std::size_t length : {std::size_t{4096}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        // The folder part has 4 characters, so the whole name has exactly the wanted length: 4 +
        // 4092 makes 4096.
        const std::string name = "sub/" + std::string(length - 4, 'n');
        ASSERT_TRUE(starter_test::writeZip((root_ / "hostile.jar").string(),
                                           {{"first.so", "first"}, {name, "x"}}));
        auto refused = tarvelund_java::extractArchive(filesystem, at("hostile.jar"), library,
                                                      at("out/long"), sink());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->error, LaunchErrors::CANT_EXTRACT_NATIVES);
        EXPECT_EQ(refused->details, "An entry name of " + std::to_string(length) +
                                        " bytes is longer than a path can be");
        // The refusal has to come before even the folder of the long name is created. Nothing is
        // checked for first.so, which stands ahead of it in the archive.
        EXPECT_FALSE(exists("out/long/sub"));
    }
}

TEST_F(StarterStepsTest, AssetFoldersAreRebuiltFromTheIndex) {
    const std::string stepHash = vashel::sha1Hex("step");
    const std::string rainHash = vashel::sha1Hex("rain");
    // The objects have to lie where the rebuilding looks for them: in a folder named by the first
    // two digits of the hash, under the whole hash.
    write("assets/objects/" + stepHash.substr(0, 2) + "/" + stepHash, "step");
    write("assets/objects/" + rainHash.substr(0, 2) + "/" + rainHash, "rain");
    // Two names share one hash, so a single stored object has to be copied to two places. The size
    // 4 fits both "step" and "rain".
    const std::string text = R"({"virtual": true, "objects": {
        "sounds/step.ogg": {"hash": ")" +
                             stepHash + R"(", "size": 4},
        "sounds/again/step.ogg": {"hash": ")" +
                             stepHash + R"(", "size": 4},
        "rain.ogg": {"hash": ")" +
                             rainHash + R"(", "size": 4}}})";
    tarvelund_java::AssetIndex index("v1", std::nullopt, std::nullopt, std::nullopt);
    std::optional<model::LaunchError> error;
    // The index knows its objects only after parsing. A failure would be reported through the
    // first argument.
    index.parse(error, at("assets/indexes/v1.json"), text, filesystem);
    ASSERT_FALSE(error);

    // One file is not in the index and has to be removed; the other is in it with different
    // content and has to be replaced.
    write("assets/virtual/v1/stale.ogg", "old");
    write("assets/virtual/v1/rain.ogg", "outdated");
    // With true, files that the index does not name are deleted from the target folder.
    tarvelund_java::reconstructAssetFolder(filesystem, index, at("assets"), at("assets/virtual/v1"),
                                           true, sink());
    EXPECT_EQ(read("assets/virtual/v1/sounds/step.ogg"), "step");
    EXPECT_EQ(read("assets/virtual/v1/sounds/again/step.ogg"), "step");
    EXPECT_EQ(read("assets/virtual/v1/rain.ogg"), "rain");
    EXPECT_FALSE(exists("assets/virtual/v1/stale.ogg"));
    EXPECT_TRUE(logged("Asset " + at("assets/virtual/v1/stale.ogg").nativeString() + " removed."));

    // The resources layout keeps what the index does not name.
    write("game/resources/mine.txt", "mine");
    tarvelund_java::reconstructAssetFolder(filesystem, index, at("assets"), at("game/resources"),
                                           false, sink());
    EXPECT_EQ(read("game/resources/sounds/step.ogg"), "step");
    EXPECT_EQ(read("game/resources/mine.txt"), "mine");
}

TEST_F(StarterStepsTest, VersionFilesAreCheckedAndInstalled) {
    write("versions/same/same.json", "{\"id\":\"same\"}");
    write("versions/crlf/crlf.json", "{\"id\":\"crlf\"}\r\n");
    // The three cases are a file with equal content, one that differs only in its line ending and
    // one that does not exist yet.
    std::map<std::string, std::string> files = {{"same", "{\"id\":\"same\"}"},
                                                {"crlf", "{\"id\":\"crlf\"}\n"},
                                                {"missing", "{\"id\":\"missing\"}"}};
    EXPECT_FALSE(tarvelund_java::checkInstallations(filesystem, at("versions"), files, sink()));
    // The check changes the map it is given: what is already installed correctly is taken out, and
    // what remains still has to be written. The contents are compared byte by byte, so the "\r\n"
    // file counts as different and is deleted.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.count("same"), 0u);
    EXPECT_FALSE(exists("versions/crlf/crlf.json"));
    EXPECT_TRUE(logged("Deleted Local installation of crlf (" +
                       at("versions/crlf/crlf.json").nativeString() + ")"));

    // Writes what the check left in the map, so it has to run after it and with the same map.
    EXPECT_FALSE(tarvelund_java::installVersions(filesystem, at("versions"), files, sink()));
    EXPECT_EQ(read("versions/crlf/crlf.json"), "{\"id\":\"crlf\"}\n");
    EXPECT_EQ(read("versions/missing/missing.json"), "{\"id\":\"missing\"}");
    // No file with the temporary ending may remain beside the finished one.
    EXPECT_FALSE(exists("versions/missing/missing.json.tmp"));

    // A folder stands where the version file belongs, so it cannot be read as a file.
    std::filesystem::create_directories(root_ / "versions/dir/dir.json");
    std::map<std::string, std::string> folder = {{"dir", "{}"}, {"later", "{}"}};
    const auto error =
        tarvelund_java::checkInstallations(filesystem, at("versions"), folder, sink());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, LaunchErrors::CANT_ACCESS_FILE);
    // An error clears the whole map, even "later", which had no problem of its own. An
    // installation called afterwards would have nothing to write.
    EXPECT_TRUE(folder.empty());

    std::map<std::string, std::string> none;
    // The lines of the earlier calls are dropped, so the comparison below sees just the two calls
    // with an empty map. Each of them succeeds and logs its heading only.
    lines.clear();
    EXPECT_FALSE(tarvelund_java::checkInstallations(filesystem, at("versions"), none, sink()));
    EXPECT_FALSE(tarvelund_java::installVersions(filesystem, at("versions"), none, sink()));
    EXPECT_EQ(lines, (std::vector<std::string>{"Checking installations.", "Installing versions!"}));
}

TEST(LaunchDownloadRecordTest, RecordsProgressAndTheEnd) {
    // The transfer fills the upper half of the progress: 500 of 1000 bytes give 0.5 + 0.5 * 0.5 =
    // 0.75. With a total of zero there is nothing to divide by, and the value stays at 0.5
    // whatever has arrived.
    EXPECT_DOUBLE_EQ(tarvelund_java::LaunchDownloadRecord::downloadProgress(5, 0), 0.5);
    EXPECT_DOUBLE_EQ(tarvelund_java::LaunchDownloadRecord::downloadProgress(500, 1000), 0.75);
    // This total does not fit into 32 bits. Cut down to 32 bits, both it and its half would be 0
    // and the result would be 0.5 instead of 0.75.
    const std::uint64_t big = std::uint64_t{6} << 32;
    EXPECT_DOUBLE_EQ(tarvelund_java::LaunchDownloadRecord::downloadProgress(big / 2, big), 0.75);

    const std::uint32_t id = model::game_instances::nextInstanceId();
    {
        // The record is given only the id and finds its instance in the store, so the instance has
        // to be added first. The block releases the accessor before the record works on the same
        // store.
        ModelDataStore<model::GameInstances>::Accessor instances;
        model::GameInstance instance;
        instance.id = id;
        instances.write().instances.push_back(instance);
    }
    tarvelund_java::LaunchDownloadRecord record(id);
    record.registerDownload();
    record.updateDownload(0.75, 1000, model::DownloadState::Downloading);
    std::string downloadId;
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        ModelDataStore<model::DownloadQueue>::Accessor downloads;
        const auto* instance = model::game_instances::findById(instances.read(), id);
        // Both checks stop the test, because the lines below read through the pointer and the
        // optional.
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->downloadId);
        // The id is copied because the instance loses it when the download finishes, while the
        // pool entry is still looked up by it afterwards.
        downloadId = *instance->downloadId;
        EXPECT_EQ(downloadId.rfind("JavaGameDownload", 0), 0u);
        EXPECT_EQ(instance->state, model::GameInstanceState::Downloading);
        const auto& entry = downloads.read().pool.at(downloadId);
        // The byte count is worked out from the progress that was passed in: 0.75 of 1000 gives
        // 750. The model keeps both numbers as text.
        EXPECT_EQ(entry.currentBytes, "750");
        EXPECT_EQ(entry.totalBytes, "1000");
    }
    record.finishDownload(model::DownloadState::Succeeded);
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        ModelDataStore<model::DownloadQueue>::Accessor downloads;
        // Finishing removes the link from the instance, but the entry stays in the pool.
        EXPECT_FALSE(model::game_instances::findById(instances.read(), id)->downloadId);
        const auto& entry = downloads.read().pool.at(downloadId);
        // The last update stopped at 0.75. A successful end raises the progress to 1.0 and the
        // current bytes to the total.
        EXPECT_DOUBLE_EQ(entry.progress, 1.0);
        EXPECT_EQ(entry.state, model::DownloadState::Succeeded);
        EXPECT_EQ(entry.currentBytes, "1000");
    }
    // The next launch of the instance gets the next id.
    record.registerDownload();
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        const auto next = *model::game_instances::findById(instances.read(), id)->downloadId;
        // The prefix "JavaGameDownload" has 16 characters, so the number starts at index 16.
        // Comparing numbers instead of text also works when a digit is added, as from 9 to 10.
        EXPECT_EQ(std::stoul(next.substr(16)), std::stoul(downloadId.substr(16)) + 1);
    }
}

}  // namespace
