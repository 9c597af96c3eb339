// A component folder brought to a release end to end: manifests and files come
// from a loopback content service through the net queue.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/ApplySolution.h"
#include "common/src/vashel/LocalScan.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "common/src/vashel/Sha1.h"
#include "common/src/vashel/UpdateSolution.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/fixtures/lzma_alone/LzmaAloneEncoder.h"
#include "tests/support/TempFolder.h"

namespace {

using product::FileOperationKind;
using test_support::TempFolder;
using vantor::filesystem::path;
using vashel::release;
using vashel::update_solution;

// Gives the same text for the same arguments, so tests can call it again to recompute a digest.
// Lines run "v1 0", "v1 31", "v1 62" and so on, and the last one is cut to hit the exact size.
std::string bigText(const std::string& seed, std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += seed + " " + std::to_string(i * 31 % 977) + "\n";
    }
    text.resize(size);
    return text;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so only a sorted list can be compared with a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture for one component folder. A test fills a JSON object through publish, passes it to
// publishRelease, and gives the returned URL to targetTree, which reads the release back over
// HTTP. syncTo plans the way from the folder's present state to that tree, and apply downloads and
// carries the plan out. Calling syncTo once more then tells whether anything is left to do.
class ComponentSync : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // networking.
        ASSERT_TRUE(vantor::net::initNetworking());
        queue_ = vantor::net::NetQueue::create();
        component_ = folder_.at("component");
        staging_ = folder_.at("staging");
        // Kept beside the component folder, not in it; inside, the scan would meet a file the
        // release does not list.
        cacheFile_ = folder_.at("component.sha1");
        std::filesystem::create_directories(folder_ / "component");
        std::filesystem::create_directories(folder_ / "staging");
    }

    // A file delivered only as the given LZMA bytes, whatever they decode to.
    void publishPacked(Json::Value& files, const std::string& name, const std::string& content,
                       const std::string& packed) {
        // The content digest and size describe what unpacking should yield, while the lzma entry
        // describes the packed bytes as served. Bad packed bytes therefore pass the download check
        // and can fail only when unpacked.
        const std::string sha1 = vashel::sha1Hex(content);
        const std::string route = "/files/" + sha1 + ".lzma";
        service_.serveBytes(route, packed);
        Json::Value& downloads = files[name]["downloads"];
        downloads["raw"]["sha1"] = sha1;
        downloads["raw"]["size"] = Json::UInt64(content.size());
        // The raw entry states digest and size but gives no address, which leaves the lzma form as
        // the only one to fetch.
        downloads["raw"]["url"] = "";
        downloads["lzma"]["sha1"] = vashel::sha1Hex(packed);
        downloads["lzma"]["size"] = Json::UInt64(packed.size());
        downloads["lzma"]["url"] = service_.httpUrl(route);
    }

    // A file of the release, delivered raw, LZMA-compressed or both.
    void publish(Json::Value& files, const std::string& name, const std::string& content, bool raw,
                 bool lzma, bool rawWithUrl = true) {
        const std::string sha1 = vashel::sha1Hex(content);
        Json::Value& downloads = files[name]["downloads"];
        // A raw entry is written in two cases: the file is delivered raw, or rawWithUrl is false
        // and only its digest and size are stated. With raw false, lzma true and rawWithUrl false,
        // the manifest still names the content digest but offers only the LZMA bytes.
        if (raw || !rawWithUrl) {
            // Routes are named by content digest, so two files with equal content share one route
            // and serve the same bytes.
            const std::string route = "/files/" + sha1;
            service_.serveBytes(route, content);
            downloads["raw"]["sha1"] = sha1;
            downloads["raw"]["size"] = Json::UInt64(content.size());
            downloads["raw"]["url"] = rawWithUrl ? service_.httpUrl(route) : "";
        }
        if (lzma) {
            const std::string packed = testing_support::encodeLzmaAlone(content);
            const std::string route = "/files/" + sha1 + ".lzma";
            service_.serveBytes(route, packed);
            // Digest and size of the packed bytes, since these are what download() compares with
            // the reply.
            downloads["lzma"]["sha1"] = vashel::sha1Hex(packed);
            downloads["lzma"]["size"] = Json::UInt64(packed.size());
            downloads["lzma"]["url"] = service_.httpUrl(route);
        }
    }

    // Publishes the release manifest and a product manifest listing it.
    std::string publishRelease(const std::string& version, const Json::Value& files) {
        Json::Value manifest;
        manifest["files"] = files;
        const std::string text = Json::writeString(Json::StreamWriterBuilder(), manifest);
        const std::string route = "/manifests/" + version + ".json";
        service_.serveBytes(route, text, "application/json");

        Json::Value entry;
        entry["availability"]["group"] = 3;
        entry["availability"]["progress"] = 100;
        entry["manifest"]["sha1"] = vashel::sha1Hex(text);
        entry["manifest"]["size"] = Json::UInt64(text.size());
        entry["manifest"]["url"] = service_.httpUrl(route);
        entry["version"]["name"] = version;
        entry["version"]["released"] = "2026-12-01T10:00:00Z";
        // A decoy placed before the real entry, with progress 0, a different name and a manifest
        // route that is not served here. Choosing it in targetTree would give no usable release.
        Json::Value snapshot = entry;
        snapshot["availability"]["progress"] = 0;
        snapshot["version"]["name"] = version + "-snapshot";
        snapshot["manifest"]["url"] = service_.httpUrl("/manifests/unpublished.json");
        Json::Value product;
        product["quellmar-core"].append(snapshot);
        product["quellmar-core"].append(entry);
        // The route does not contain the version, so each call publishes to the same address. Read
        // one release with targetTree before publishing the next.
        const std::string productRoute =
            "/v1/products/quellmar/" + std::string(40, '0') + "/linux.json";
        service_.serveBytes(productRoute, Json::writeString(Json::StreamWriterBuilder(), product),
                            "application/json");
        return service_.httpUrl(productRoute);
    }

    // Blocks until the request is finished. Gives nothing when the transfer fails or the HTTP code
    // is not 200, so an error page is not taken for content.
    std::optional<std::string> fetch(const std::string& url) {
        auto request = std::make_shared<vantor::net::NetRequest>(url);
        auto handler = std::make_shared<vantor::net::DownloadToStringBufferHandler>();
        request->setHandler(handler);
        auto done = request->getFuture();
        queue_->enqueue(request);
        // The queue fills result and buffer while this thread waits, so both are read only after
        // this returns.
        done.wait();
        if (request->result.state != vantor::net::NetRequest::State::Succeeded ||
            request->result.httpCode != 200) {
            return std::nullopt;
        }
        return handler->buffer;
    }

    // The target tree of the release the product manifest offers to stable clients.
    release targetTree(const std::string& productUrl) {
        // ASSERT macros need a void function, so this one records failures with EXPECT and carries
        // on with empty text.
        const auto productText = fetch(productUrl);
        EXPECT_TRUE(productText);
        const vashel::product product = vashel::parse_product(productText.value_or(""));
        const auto* releases = product.releases("quellmar-core");
        EXPECT_NE(releases, nullptr);
        // The invalid tree lets a caller go on to its own validity checks instead of using a null
        // pointer.
        if (!releases) {
            release none;
            none.valid = false;
            return none;
        }
        const vashel::ManifestEntry* chosen =
            vashel::select_release(*releases, vashel::SelectionStrategy::STABLE_VERSIONS, 12345);
        EXPECT_NE(chosen, nullptr);
        const auto manifestText = fetch(chosen->manifest.url);
        EXPECT_TRUE(manifestText);
        // Ties the fetched manifest to the digest the product manifest gave for it.
        EXPECT_EQ(vashel::sha1Hex(manifestText.value_or("")), chosen->manifest.sha1);
        return vashel::parse_release(manifestText.value_or(""));
    }

    release scan() {
        std::error_code ec;
        // Googletest allows one stderr capture at a time, so scan() must not be called while a
        // test is capturing. The captured text is shown only if the tree is invalid.
        testing::internal::CaptureStderr();
        release tree = vashel::scan_local_files(fs_, component_, cacheFile_, ec);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(tree.valid) << messages;
        return tree;
    }

    // Downloads every planned file into the staging folder, each checked by SHA-1.
    void download(const update_solution& solution) {
        // Size and digest are those of the bytes as transferred, so for an LZMA download they
        // describe the packed form. Nothing is unpacked here; that is left to apply_solution.
        for (const auto& planned : solution.downloads) {
            const auto bytes = fetch(planned.url);
            ASSERT_TRUE(bytes) << planned.url;
            ASSERT_EQ(bytes->size(), planned.size);
            ASSERT_EQ(vashel::sha1Hex(*bytes), planned.downloadSha1);
            // Where the plan says, as an installer would write it.
            std::ofstream(planned.stagingPath.native(), std::ios::binary | std::ios::trunc)
                << *bytes;
        }
    }

    // Scans the folder afresh on each call, so the plan reflects what is on disk now. A test can
    // damage the folder and call this again to get the repair.
    update_solution syncTo(const release& target) {
        const update_solution solution = vashel::sync_component(staging_, scan(), target);
        EXPECT_TRUE(solution.valid);
        return solution;
    }

    void apply(const update_solution& solution) {
        // Comes first because copy and unpack operations read their sources from the staging
        // folder.
        download(solution);
        std::string error;
        testing::internal::CaptureStderr();
        const bool applied = vashel::apply_solution(fs_, component_, solution, error);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(applied) << error;
    }

    // Prints the numeric value of the kind, so the expected strings depend on the enumerator
    // values: 0 copies, 1 deletes, 2 links, 3 makes a folder, 4 removes one and 6 unpacks. Only
    // the last part of the source is shown. An operation without a source leaves two spaces, as in
    // "1  old.txt"; for a link the source is the link itself and the destination its target.
    static std::string describe(const update_solution& solution) {
        std::ostringstream out;
        for (const auto& op : solution.operations) {
            out << static_cast<int>(op.kind) << " " << op.source.filename() << " "
                << op.destination.generic_string() << "\n";
        }
        return out.str();
    }

    vantor::filesystem::base_filesystem& fs_ = vantor::filesystem::default_filesystem();
    // Declared before queue_, so it is destroyed after the fixture has let go of the queue that
    // sends requests to it.
    vantor::test::LoopbackService service_;
    std::shared_ptr<vantor::net::NetQueue> queue_;
    TempFolder folder_;
    path component_;
    path staging_;
    path cacheFile_;
};

// Files named like the temporary files of every writer, beside the files
// whose updates write them, keep their own content through an update.
TEST_F(ComponentSync, FilesNamedLikeTemporariesSurviveTheUpdatesOfTheirNeighbours) {
    // Hides the type of the same name within this test. It returns the parsed target tree together
    // with the content expected for each file name.
    auto release = [&](const std::string& flavour) {
        Json::Value files;
        std::map<std::string, std::string> expected;
        // Each file is delivered in exactly one form, so data.bin goes through the copy path and
        // pack.bin through the unpack path.
        auto add = [&](const std::string& name, const std::string& content, bool lzma) {
            publish(files, name, content, !lzma, lzma, !lzma);
            expected[name] = content;
        };
        add("data.bin", bigText(flavour + " data", 40000), false);
        add("pack.bin", bigText(flavour + " pack", 60000), true);
        // The neighbours' contents do not depend on the flavour. In the second pass only data.bin
        // and pack.bin change, while all twelve neighbours already lie beside them and could be
        // overwritten by a fixed temporary name.
        for (const std::string suffix :
             {".tmp", "_tmp", ".placing", ".unpacking", ".part", ".0123456789ab.placing"}) {
            add("data.bin" + suffix, "raw " + suffix, false);
            add("pack.bin" + suffix, bigText("lzma " + suffix, 3000), true);
        }
        return std::make_pair(targetTree(publishRelease(flavour, files)), expected);
    };
    // Lists everything in the folder, so a leftover temporary file breaks the comparison just as a
    // damaged neighbour does.
    auto onDisk = [&] {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "component")) {
            found[entry.path().filename().string()] =
                folder_.read("component/" + entry.path().filename().string());
        }
        return found;
    };
    for (const std::string flavour : {"1.0", "2.0"}) {
        SCOPED_TRACE(flavour);
        const auto [target, expected] = release(flavour);
        ASSERT_TRUE(target.valid);
        apply(syncTo(target));
        // Comparing inside EXPECT_TRUE keeps contents of up to 60000 bytes out of a failure
        // message, which shows the remaining operations instead.
        EXPECT_TRUE(onDisk() == expected) << describe(syncTo(target));
    }
}

TEST_F(ComponentSync, EmptyFolderIsBroughtToTheReleaseAndThenNeedsNothing) {
    const std::string packed = bigText("packed", 200000);
    const std::string shared = bigText("shared", 5000);
    Json::Value files;
    publish(files, "readme.txt", "read me\n", true, false);
    // Offered in both forms; the count of decompressions below expects the LZMA one to be taken.
    publish(files, "bin/data.pak", packed, true, true);
    publish(files, "lib/one.so", shared, true, false);
    publish(files, "lib/two.so", shared, true, false);
    publish(files, "lzma-only.bin", bigText("only", 3000), false, true, false);
    files["current"]["type"] = "link";
    files["current"]["target"] = "bin/data.pak";
    files["saves/slot"]["type"] = "directory";
    const release target = targetTree(publishRelease("1.0", files));
    ASSERT_TRUE(target.valid);

    const update_solution first = syncTo(target);
    // Five files are published, but lib/one.so and lib/two.so have the same content and share one
    // download.
    EXPECT_EQ(first.downloads.size(), 4u);
    std::size_t decompressions = 0;
    for (const auto& op : first.operations) {
        decompressions += op.kind == FileOperationKind::Decompress;
    }
    // One for bin/data.pak and one for lzma-only.bin.
    EXPECT_EQ(decompressions, 2u);
    apply(first);

    EXPECT_EQ(folder_.read("component/bin/data.pak"), packed);
    EXPECT_EQ(folder_.read("component/lib/two.so"), shared);
    // The link keeps the relative target from the manifest, so it still works if the whole folder
    // is moved.
    EXPECT_EQ(std::filesystem::read_symlink(folder_ / "component/current"), "bin/data.pak");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "component/saves/slot"));

    const update_solution second = syncTo(target);
    EXPECT_TRUE(second.operations.empty()) << describe(second);
    EXPECT_TRUE(second.downloads.empty());
}

TEST_F(ComponentSync, LocalChangesGiveExactlyTheOperationsTheyNeed) {
    Json::Value files;
    publish(files, "a.txt", "alpha", true, false);
    publish(files, "b.txt", "beta", true, false);
    publish(files, "dir/c.txt", "gamma", true, false);
    files["link"]["type"] = "link";
    files["link"]["target"] = "a.txt";
    const release target = targetTree(publishRelease("2.0", files));
    apply(syncTo(target));

    // One edit for each kind of drift: changed content, a missing file, an unlisted file in an
    // unlisted folder, and a link with another target. dir/c.txt is left alone and must not show
    // up in the plan.
    folder_.write("component/a.txt", "changed by the user");
    std::filesystem::remove(folder_ / "component/b.txt");
    folder_.write("component/extra/added.txt", "not in the release");
    std::filesystem::remove(folder_ / "component/link");
    std::filesystem::create_symlink("dir/c.txt", folder_ / "component/link");

    const update_solution repair = syncTo(target);
    const std::string alpha = vashel::sha1Hex("alpha");
    const std::string beta = vashel::sha1Hex("beta");
    // The unlisted file goes before its folder, which must be empty to be removed. The wrong link
    // is deleted early and made again last, while a.txt is overwritten without a delete.
    EXPECT_EQ(describe(repair),
              "1  extra/added.txt\n"
              "1  link\n"
              "4  extra\n"
              "0 " +
                  alpha +
                  " a.txt\n"
                  "0 " +
                  beta +
                  " b.txt\n"
                  "2 link a.txt\n");
    // Both contents were already fetched by the first apply, yet the plan lists them again: it
    // compares the two trees, not what was staged before.
    EXPECT_EQ(repair.downloads.size(), 2u);
    apply(repair);
    EXPECT_TRUE(syncTo(target).operations.empty());
    EXPECT_EQ(folder_.read("component/a.txt"), "alpha");
}

TEST_F(ComponentSync, ANewReleaseReplacesOnlyWhatChanged) {
    Json::Value v1;
    publish(v1, "keep.txt", "same in both", true, false);
    publish(v1, "data.bin", bigText("v1", 20000), true, true);
    publish(v1, "old.txt", "dropped later", true, false);
    apply(syncTo(targetTree(publishRelease("1.0", v1))));

    Json::Value v2;
    publish(v2, "keep.txt", "same in both", true, false);
    publish(v2, "data.bin", bigText("v2", 20000), true, true);
    publish(v2, "new/file.txt", "brand new", true, false);
    const release target = targetTree(publishRelease("2.0", v2));
    const update_solution update = syncTo(target);
    // keep.txt has the same digest in both releases and is absent here. data.bin is offered in
    // both forms and is unpacked over the old file, and the folder new is made before the file
    // inside it.
    EXPECT_EQ(describe(update),
              "1  old.txt\n"
              "3  new\n"
              "6 " +
                  vashel::sha1Hex(bigText("v2", 20000)) +
                  " data.bin\n"
                  "0 " +
                  vashel::sha1Hex("brand new") + " new/file.txt\n");
    apply(update);
    EXPECT_TRUE(syncTo(target).operations.empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "component/old.txt"));
}

TEST_F(ComponentSync, BadLzmaDownloadsFailAndLeaveTheOldFile) {
    const std::string content = bigText("packed", 100000);
    const std::string good = testing_support::encodeLzmaAlone(content);
    std::string corrupt = good;
    // Starts past the 13-byte header of the LZMA-alone format, so the damage hits the compressed
    // data. XOR with a nonzero value changes every byte it touches, and the length stays the same.
    for (std::size_t i = 30; i < corrupt.size(); i += 61) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x33);
    }
    // The three cases are a stream that ends early, one with altered data, and an intact one that
    // unpacks to more than the manifest promises.
    const struct {
        const char* name;
        std::string packed;
    } cases[] = {
        {"truncated", good.substr(0, good.size() * 2 / 3)},
        {"corrupt", corrupt},
        {"oversized", testing_support::encodeLzmaAlone(content + "and then some more")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and one content digest, hence one staged file name.
        // Resetting both folders keeps a case from using what the previous one left.
        std::filesystem::remove_all(folder_ / "component");
        folder_.write("component/game.pak", "the old game file");
        std::filesystem::remove_all(folder_ / "staging");
        std::filesystem::create_directories(folder_ / "staging");
        Json::Value files;
        publishPacked(files, "game.pak", content, c.packed);
        const update_solution solution =
            syncTo(targetTree(publishRelease(std::string("bad-") + c.name, files)));
        // The changed file is replaced by its unpacked content, not deleted first.
        ASSERT_EQ(solution.operations.size(), 1u);
        EXPECT_EQ(solution.operations[0].kind, FileOperationKind::Decompress);
        // Called directly because apply() asserts success, while here the download must succeed
        // and the unpacking must fail.
        download(solution);
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(vashel::apply_solution(fs_, component_, solution, error));
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(folder_.read("component/game.pak"), "the old game file");
        EXPECT_FALSE(std::filesystem::exists(folder_ / "component/game.pak.unpacking"));
        // Also catches a temporary file under some other name than the one checked above.
        EXPECT_EQ(namesIn(folder_ / "component"), std::vector<std::string>{"game.pak"})
            << "no temporary file is left";
    }
}

TEST_F(ComponentSync, AManifestReachingOutsideTheFolderIsRefusedAndNothingIsWritten) {
    Json::Value files;
    // A harmless entry beside the bad ones: the whole release must be refused, not just the
    // offending files.
    publish(files, "fine.txt", "fine", true, false);
    publish(files, "../escaped.txt", "outside", true, false);
    files["link"]["type"] = "link";
    files["link"]["target"] = "../../etc/passwd";
    testing::internal::CaptureStderr();
    const release target = targetTree(publishRelease("1.0", files));
    // Ends the capture before scan() below starts its own.
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(target.valid);
    EXPECT_NE(messages.find("outside the component folder"), std::string::npos);
    const update_solution solution = vashel::sync_component(staging_, scan(), target);
    EXPECT_FALSE(solution.valid);
    EXPECT_TRUE(solution.operations.empty());
    EXPECT_TRUE(solution.downloads.empty());
}

// Every file below the folder with its content, links with their targets.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    // By default this iterator does not descend into links to folders, so a link is recorded once
    // and what lies behind it is not listed.
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = std::filesystem::relative(it->path(), folder).string();
        // Tested first because is_regular_file follows links and would record a link to a file as
        // that file's content.
        if (it->is_symlink()) {
            entries[name] = "-> " + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            entries[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            entries[name] = "<dir>";
        }
    }
    return entries;
}

TEST_F(ComponentSync, HostileManifestsWriteNothingOutsideTheFolder) {
    // A sentinel tree around the component folder that no update may touch.
    folder_.write("sentinel/victim", "precious");
    folder_.write("sentinel/deep/other", "also precious");
    service_.serveBytes("/files/evil", "evil");
    const std::string evilSha1 = vashel::sha1Hex("evil");
    const std::string victim = folder_.at("sentinel/victim").native();

    // The digests are free text, so a case can put a path where a digest belongs. The raw size of
    // 4 matches the served "evil", and the lzma entry appears only when a second digest is given.
    auto fileWith = [&](const std::string& rawSha1, const std::string& lzmaSha1 = "") {
        Json::Value file;
        file["downloads"]["raw"]["sha1"] = rawSha1;
        file["downloads"]["raw"]["size"] = 4;
        file["downloads"]["raw"]["url"] = service_.httpUrl("/files/evil");
        if (!lzmaSha1.empty()) {
            file["downloads"]["lzma"]["sha1"] = lzmaSha1;
            file["downloads"]["lzma"]["size"] = 3;
            file["downloads"]["lzma"]["url"] = service_.httpUrl("/files/evil");
        }
        return file;
    };
    auto link = [](const std::string& target) {
        Json::Value entry;
        entry["type"] = "link";
        entry["target"] = target;
        return entry;
    };
    // The length must be given, since a plain literal would end at the NUL and leave only "..". It
    // counts 2 dots, 1 NUL and the 16 characters of "/sentinel/victim".
    const std::string nul("..\0/sentinel/victim", 19);
    // Staged files are named by digest, so a path in its place would point at the victim. In the
    // last case, d/s leads to the component folder itself. Read as text, d/s/../sentinel is
    // d/sentinel and stays inside, but on disk the ".." leaves the component folder and reaches
    // the real sentinel, so t/victim would overwrite the victim.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Json::Value>> entries;
    } cases[] = {
        {"digest that is the victim's full path", {{"f", fileWith(victim)}}},
        {"digest that climbs to the victim", {{"f", fileWith("../sentinel/victim")}}},
        {"download digest that climbs", {{"f", fileWith(evilSha1, "../sentinel/victim")}}},
        {"NUL in a key", {{nul, fileWith(evilSha1)}}},
        {"NUL in a link target", {{"l", link(nul)}}},
        {"link up and out", {{"bin/x", link("../../sentinel/victim")}}},
        {"file written through a link",
         {{"l", link("../sentinel")}, {"l/victim", fileWith(evilSha1)}}},
        {"link through a link",
         {{"d/s", link("..")}, {"t", link("d/s/../sentinel")}, {"t/victim", fileWith(evilSha1)}}},
    };
    // Taken once before the loop, so harm done by any case shows up in every later comparison too.
    const auto before = snapshot(folder_ / "sentinel");
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value files;
        publish(files, "fine.txt", "fine", true, false);
        for (const auto& [key, entry] : c.entries) {
            files[key] = entry;
        }
        testing::internal::CaptureStderr();
        const release target =
            targetTree(publishRelease("hostile-" + std::to_string(++number), files));
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(target.valid) << messages;
        const update_solution solution = vashel::sync_component(staging_, scan(), target);
        EXPECT_FALSE(solution.valid);
        // Reached only when the expectation above has already failed.
        if (solution.valid) {
            // Carry it out as an installer would, to show the harm.
            download(solution);
            std::string error;
            vashel::apply_solution(fs_, component_, solution, error);
        }
        EXPECT_EQ(snapshot(folder_ / "sentinel"), before);
    }
}

TEST_F(ComponentSync, ExecutableFilesKeepTheirBitWhenCopiedUnpackedAndRepaired) {
    Json::Value files;
    publish(files, "tool", "#!/bin/sh\necho tool\n", true, false);
    publish(files, "packed-tool", bigText("packed tool", 5000), false, true, false);
    publish(files, "plain.txt", "not a program", true, false);
    // Set beside the downloads that publish() wrote into the same file object.
    files["tool"]["executable"] = true;
    files["packed-tool"]["executable"] = true;
    const release target = targetTree(publishRelease("1.0", files));
    apply(syncTo(target));
    using std::filesystem::perms;
    // Looks at the owner's bit only; status() follows links.
    auto executable = [&](const char* name) {
        return (std::filesystem::status(folder_ / "component" / name).permissions() &
                perms::owner_exec) != perms::none;
    };
    EXPECT_TRUE(executable("tool"));
    EXPECT_TRUE(executable("packed-tool"));
    EXPECT_FALSE(executable("plain.txt"));

    // Clears all three execute bits and leaves the content alone, so the digest still matches and
    // only the mode differs from the release.
    std::filesystem::permissions(folder_ / "component/tool",
                                 perms::owner_exec | perms::group_exec | perms::others_exec,
                                 std::filesystem::perm_options::remove);
    const update_solution repair = syncTo(target);
    // A single permission change is enough; the file is not copied again.
    ASSERT_EQ(repair.operations.size(), 1u) << describe(repair);
    EXPECT_EQ(repair.operations[0].kind, FileOperationKind::SetPermissions);
    apply(repair);
    EXPECT_TRUE(executable("tool"));
    EXPECT_TRUE(syncTo(target).operations.empty());
}

TEST_F(ComponentSync, LinksMayGoUpInsideTheFolder) {
    Json::Value files;
    publish(files, "lib/x.so", "the library", true, false);
    files["bin/lib"]["type"] = "link";
    // Resolved from the link's own folder: bin/../lib/x.so is lib/x.so, still inside the
    // component. A second ".." would leave it, as in the refused link bin/x of the hostile
    // manifests.
    files["bin/lib"]["target"] = "../lib/x.so";
    const release target = targetTree(publishRelease("1.0", files));
    ASSERT_TRUE(target.valid);
    apply(syncTo(target));
    // Reading through the link shows that it reaches the library, not merely that it exists.
    EXPECT_EQ(folder_.read("component/bin/lib"), "the library");
    EXPECT_TRUE(syncTo(target).operations.empty());
}

TEST_F(ComponentSync, AStagedFileThatIsNotTheContentLeavesTheOldFile) {
    folder_.write("component/game.bin", "the old game file");
    Json::Value files;
    publish(files, "game.bin", "the new game file", true, false);
    const update_solution solution = syncTo(targetTree(publishRelease("2.0", files)));
    ASSERT_EQ(solution.operations.size(), 1u);
    ASSERT_EQ(solution.downloads.size(), 1u);
    // Written by hand in place of download(), which would reject it. The name is the expected
    // content digest, but the text has 16 bytes instead of 17, so only a check while applying can
    // notice.
    folder_.write("staging/" + solution.downloads[0].sha1, "the new game fil");
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vashel::apply_solution(fs_, component_, solution, error));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(error.empty());
    // The old file must survive, so the staged content has to be checked before it replaces
    // anything.
    EXPECT_EQ(folder_.read("component/game.bin"), "the old game file");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "component/game.bin.placing"));
    EXPECT_EQ(namesIn(folder_ / "component"), std::vector<std::string>{"game.bin"})
        << "no temporary file is left";
}

TEST_F(ComponentSync, TheCacheSurvivesARestartAndNoticesAChangedFile) {
    Json::Value files;
    publish(files, "big.bin", bigText("cache", 50000), true, false);
    const release target = targetTree(publishRelease("1.0", files));
    apply(syncTo(target));
    // This scan runs after the files were placed, so the cache file can record them before its
    // text is inspected.
    EXPECT_TRUE(syncTo(target).operations.empty());
    ASSERT_TRUE(std::filesystem::exists(folder_ / "component.sha1"));
    const std::string cacheText = folder_.read("component.sha1");
    EXPECT_NE(cacheText.find(vashel::sha1Hex(bigText("cache", 50000))), std::string::npos);

    // Same size, new content, a later write time: the cache must hash it again.
    const auto file = folder_ / "component/big.bin";
    const auto before = std::filesystem::last_write_time(file);
    // Both texts are 50000 bytes long, so the size cannot give the change away.
    folder_.write("component/big.bin", bigText("other", 50000));
    // Sets the time explicitly, because two quick writes can share a time stamp on a file system
    // with coarse times.
    std::filesystem::last_write_time(file, before + std::chrono::seconds(3));
    const update_solution repair = syncTo(target);
    // A stale digest from the cache would give an empty plan here.
    ASSERT_EQ(repair.operations.size(), 1u);
    EXPECT_EQ(repair.operations[0].kind, FileOperationKind::CopyFile);
}

}  // namespace
