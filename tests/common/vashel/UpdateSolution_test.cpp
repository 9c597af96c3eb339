/*
 * Builds release trees in memory, hands a current and a target tree to sync_component, and
 * compares the resulting plan with expected text and fields. Contents are short names such as
 * "s1": digest hashes the name and records it in a shared map, and readable uses that map to turn
 * staged digests back into names. The helpers addFile and addSource fill the trees through digest,
 * so expected plans can say stage/s1 instead of forty hex characters. Operation order is part of
 * what the tests pin down, because describe prints one line per operation in plan order.
 */
#include "common/src/vashel/UpdateSolution.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "common/src/vashel/Sha1.h"

namespace {

using product::FileOperationKind;
using vantor::filesystem::path;
using vashel::DownloadKind;
using vashel::release;
using vashel::sync_component;
using vashel::update_solution;

// Without a default label, a compiler with switch warnings can report an enumerator missing here;
// a value matching no case prints as "?".
const char* kindName(FileOperationKind kind) {
    switch (kind) {
        case FileOperationKind::CopyFile:
            return "copy";
        case FileOperationKind::DeleteFile:
            return "delete";
        case FileOperationKind::Mklink:
            return "link";
        case FileOperationKind::Mkdir:
            return "mkdir";
        case FileOperationKind::Rmdir:
            return "rmdir";
        case FileOperationKind::SetPermissions:
            return "chmod";
        case FileOperationKind::Decompress:
            return "unlzma";
    }
    return "?";
}

// A real digest for a short content name; the names come back in descriptions.
std::map<std::string, std::string>& namesByDigest() {
    // Lives for the whole process, so names registered by one test stay visible to later ones;
    // equal names hash equally, so repeats do no harm.
    static std::map<std::string, std::string> names;
    return names;
}

std::string digest(const std::string& name) {
    std::string hex = vashel::sha1Hex(name);
    namesByDigest()[hex] = name;
    return hex;
}

// A staged file under the name of its content.
std::string readable(const path& p) {
    // Looks up the last path component only: stage/<digest of s1> becomes stage/s1, while a digest
    // that did not pass through digest() stays as it is.
    const auto found = namesByDigest().find(p.filename());
    if (found == namesByDigest().end()) {
        return p.generic_string();
    }
    return (p.parent_path() / found->second).generic_string();
}

// One line per operation: kind, source (when any) and destination.
std::string describe(const update_solution& solution) {
    std::ostringstream out;
    for (const auto& op : solution.operations) {
        out << kindName(op.kind);
        if (!op.source.empty()) {
            out << " " << readable(op.source);
        }
        out << " " << op.destination.generic_string();
        if (op.executable) {
            out << " +x";
        }
        out << "\n";
    }
    return out.str();
}

// The sha1 parameter is a content name, hashed here into a digest. A second call for the same path
// replaces the entry.
void addFile(release& tree, const std::string& p, const std::string& sha1, bool executable = false,
             std::uint64_t size = 10) {
    tree.files[path(p)] = vashel::file_entry{digest(sha1), executable, size};
}

// Calls with the same content name gather alternatives under one content digest. The digest of the
// transferred bytes differs from it only for Lzma, where the name gets the suffix ".lzma".
void addSource(release& tree, const std::string& sha1, DownloadKind kind, std::uint64_t size,
               std::uint32_t origin = vashel::kManifestOrigin) {
    tree.downloads[digest(sha1)].insert(vashel::download_source{
        origin, kind, digest(sha1 + (kind == DownloadKind::Lzma ? ".lzma" : "")),
        "http://h/" + sha1, size});
}

const path kStaging("stage");

TEST(UpdateSolution, IdenticalTreesNeedNothing) {
    release tree;
    tree.directories.insert(path("a"));
    addFile(tree, "a/f", "s1");
    // With a source on offer, the empty download list shows that unchanged content is not fetched.
    addSource(tree, "s1", DownloadKind::Raw, 10);
    tree.links[path("l")] = path("a/f");
    const update_solution solution = sync_component(kStaging, tree, tree);
    EXPECT_TRUE(solution.valid);
    EXPECT_TRUE(solution.operations.empty());
    EXPECT_TRUE(solution.downloads.empty());
}

TEST(UpdateSolution, InvalidInputGivesInvalidSolution) {
    release good;
    addFile(good, "f", "s");
    release bad = good;
    bad.valid = false;
    // Runs both orders, since an invalid current tree must stop planning just as an invalid target
    // does.
    for (const auto& [current, target] : {std::pair{&good, &bad}, std::pair{&bad, &good}}) {
        const update_solution solution = sync_component(kStaging, *current, *target);
        EXPECT_FALSE(solution.valid);
        EXPECT_TRUE(solution.operations.empty());
        EXPECT_TRUE(solution.downloads.empty());
    }
}

TEST(UpdateSolution, FreshInstallCreatesDirectoriesThenPlacesFiles) {
    release target;
    target.directories = {path("a"), path("a/b")};
    // 6000000000 exceeds 32 bits; a truncated size would come out as 1705032704 and fail the size
    // check below.
    addFile(target, "a/b/c", "s1", false, 6000000000ull);
    addFile(target, "d", "s2", true);
    addFile(target, "e", "s1", false, 6000000000ull);
    addSource(target, "s1", DownloadKind::Raw, 6000000000ull);
    addSource(target, "s1", DownloadKind::Lzma, 5000000000ull);
    addSource(target, "s2", DownloadKind::Raw, 10);
    const update_solution solution = sync_component(kStaging, release{}, target);
    ASSERT_TRUE(solution.valid);
    // Parents precede children, and folders precede the files in them. Content s1 is unpacked
    // twice from one staged file, so placing a/b/c must leave that file usable for e.
    EXPECT_EQ(describe(solution),
              "mkdir a\n"
              "mkdir a/b\n"
              "unlzma stage/s1 a/b/c\n"
              "copy stage/s2 d +x\n"
              "unlzma stage/s1 e\n");
    // The unpack operation carries the unpacked size, not the 5000000000 bytes of the download.
    EXPECT_EQ(solution.operations[2].size, 6000000000ull);
    EXPECT_EQ(solution.operations[0].size, product::kFixedOperationWeight);
    ASSERT_EQ(solution.downloads.size(), 2u);
    const auto& lzma = solution.downloads[0];
    EXPECT_EQ(lzma.kind, DownloadKind::Lzma);
    EXPECT_EQ(lzma.sha1, digest("s1"));
    // Two digests are kept: sha1 names the content and the staged file, while downloadSha1 covers
    // the compressed bytes.
    EXPECT_EQ(lzma.downloadSha1, digest("s1.lzma"));
    EXPECT_EQ(lzma.size, 5000000000ull);
    EXPECT_EQ(lzma.stagingPath, kStaging / digest("s1"));
    EXPECT_EQ(solution.downloads[1].kind, DownloadKind::Raw);
    EXPECT_EQ(solution.downloads[1].url, "http://h/s2");
}

TEST(UpdateSolution, ChangesGiveExactlyTheOperationsTheyNeed) {
    release current;
    // Together the two trees hold one case per kind of change, including was_dir turning from
    // folder to file and was_file from file to folder.
    current.directories = {path("old"), path("old/deep"), path("keep"), path("was_dir")};
    addFile(current, "old/deep/f", "x");
    addFile(current, "keep/changed", "old-content");
    addFile(current, "keep/same", "same");
    addFile(current, "keep/mode", "m", false);
    addFile(current, "Case", "c");
    addFile(current, "was_file", "w");
    current.links[path("link")] = path("keep/same");
    current.links[path("gone")] = path("keep/same");

    release target;
    target.directories = {path("keep"), path("was_file")};
    addFile(target, "keep/changed", "new-content");
    addFile(target, "keep/same", "same");
    addFile(target, "keep/mode", "m", true);
    addFile(target, "case", "c");
    addFile(target, "was_dir", "w");
    target.links[path("link")] = path("keep/changed");
    target.links[path("new")] = path("keep/same");
    addSource(target, "new-content", DownloadKind::Raw, 10);
    addSource(target, "c", DownloadKind::Raw, 10);
    addSource(target, "w", DownloadKind::Unknown, 10);

    const update_solution solution = sync_component(kStaging, current, target);
    ASSERT_TRUE(solution.valid);
    // Deletions come first because was_file must go before its folder is made, and old/deep must
    // be empty before rmdir. On a case-insensitive file system, deleting Case after copying case
    // would remove the new file. A changed file is overwritten without a delete, a retargeted link
    // is deleted and made again, and keep/mode needs only chmod.
    EXPECT_EQ(describe(solution),
              "delete Case\n"
              "delete gone\n"
              "delete link\n"
              "delete old/deep/f\n"
              "delete was_file\n"
              "rmdir old/deep\n"
              "rmdir old\n"
              "rmdir was_dir\n"
              "mkdir was_file\n"
              "copy stage/c case\n"
              "copy stage/new-content keep/changed\n"
              "copy stage/w was_dir\n"
              "link link keep/changed\n"
              "link new keep/same\n"
              "chmod keep/mode +x\n");
    // Downloads follow the order of the copies, so index 2 is the content of was_dir; its Unknown
    // kind is placed by a plain copy.
    ASSERT_EQ(solution.downloads.size(), 3u);
    EXPECT_EQ(solution.downloads[2].kind, DownloadKind::Unknown);
}

TEST(UpdateSolution, ATargetFileWithoutARealDigestIsNotPlanned) {
    // An absolute path, a climbing path, a short string, and one of the right length with non-hex
    // letters.
    for (const std::string& sha1 :
         std::vector<std::string>{"/some/file", "../../x", "abc", std::string(40, 'g')}) {
        SCOPED_TRACE(sha1);
        release target;
        // Set directly, because addFile would hash the string into a valid digest.
        target.files[path("f")] = vashel::file_entry{sha1, false, 1};
        testing::internal::CaptureStderr();
        const update_solution solution = sync_component(kStaging, release{}, target);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid SHA-1"), std::string::npos);
        EXPECT_FALSE(solution.valid);
        EXPECT_TRUE(solution.operations.empty());
        EXPECT_TRUE(solution.downloads.empty());
    }
}

TEST(UpdateSolution, ContentWithoutManifestSourceIsPlacedWithoutDownload) {
    release target;
    addFile(target, "f", "s");
    // A source from another origin neither causes a download nor turns the copy into an unpack,
    // although it is Lzma.
    addSource(target, "s", DownloadKind::Lzma, 1, /*origin=*/1);
    const update_solution solution = sync_component(kStaging, release{}, target);
    EXPECT_TRUE(solution.valid);
    EXPECT_EQ(describe(solution), "copy stage/s f\n");
    EXPECT_TRUE(solution.downloads.empty());
}

}  // namespace
