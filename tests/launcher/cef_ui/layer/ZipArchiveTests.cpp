/*
 * Checks reading ZIP archives from memory, including damaged and misleading ones, and the byte
 * streams beneath them. Most archives are built by the byte fixture, wrapped in a stream reader
 * and loaded; the tests then compare the returned entry count and the entries' contents. The last
 * two tests use the stream reader and writer directly, with their fread-like element counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "launcher/cef_ui/layer/CefStream.h"
#include "launcher/cef_ui/layer/CefZipArchive.h"
#include "tests/fixtures/zip_bytes/ZipBytes.h"

namespace {

// The marker tells an absent entry from an empty one, which gives an empty string.
std::string entryText(const CefZipArchive& archive, const std::string& name) {
    auto file = archive.GetFile(name);
    if (!file) {
        return "<missing>";
    }
    return std::string(reinterpret_cast<const char*>(file->GetData()), file->GetDataSize());
}

// Four entries go in and three are counted, because the folder entry is left out while the empty
// file is kept.
TEST(ZipArchive, ReadsEveryEntryFromMemory) {
    std::string big(300000, 'x');
    // Every seventh byte becomes a changing letter, so the data is not one long run and a
    // misplaced piece would show in the comparison.
    for (std::size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    std::string bytes = test_fixtures::zipBytes({{"launcher/index.html", "<p>hello</p>"},
                                                 {"launcher/js/app.js", big},
                                                 {"log/", ""},
                                                 {"log/empty.txt", ""}});
    CefZipArchive archive;
    EXPECT_EQ(archive.Load(CefStreamReader::CreateForData(bytes.data(), bytes.size()), "", true),
              3u);
    EXPECT_EQ(archive.GetFileCount(), 3u);
    EXPECT_EQ(entryText(archive, "launcher/index.html"), "<p>hello</p>");
    EXPECT_EQ(entryText(archive, "launcher/js/app.js"), big);
    EXPECT_EQ(entryText(archive, "log/empty.txt"), "");
    EXPECT_FALSE(archive.HasFile("log/")) << "folder entries are not kept";
    // Names are found without regard to letter case.
    EXPECT_TRUE(archive.HasFile("LAUNCHER/Index.HTML"));
    EXPECT_EQ(entryText(archive, "launcher/missing.html"), "<missing>");

    auto reader = archive.GetFile("launcher/index.html")->GetStreamReader();
    // Three bytes are read into four zeroed ones, so the text stays terminated.
    char head[4] = {};
    EXPECT_EQ(reader->Read(head, 1, 3), 3u);
    EXPECT_EQ(std::string(head), "<p>");
}

// The last argument of Load decides on duplicates: true lets the later entry replace the earlier,
// false keeps the first. Level 0 stores the data uncompressed.
TEST(ZipArchive, StoredEntriesAndDuplicateNames) {
    std::string bytes = test_fixtures::zipBytes({{"a.txt", "first"}, {"a.txt", "second"}}, 0);
    CefZipArchive replacing;
    replacing.Load(CefStreamReader::CreateForData(bytes.data(), bytes.size()), "", true);
    EXPECT_EQ(entryText(replacing, "a.txt"), "second");
    CefZipArchive keeping;
    keeping.Load(CefStreamReader::CreateForData(bytes.data(), bytes.size()), "", false);
    EXPECT_EQ(entryText(keeping, "a.txt"), "first");
}

TEST(ZipArchive, NotAZipOrTruncatedGivesNoBrokenEntries) {
    const std::string junk = "this is not a zip archive at all";
    CefZipArchive archive;
    // Junk, an empty stream and a null reader all give a count of zero, and the same archive
    // object can be loaded again after each.
    EXPECT_EQ(archive.Load(CefStreamReader::CreateForData(junk.data(), junk.size()), "", true), 0u);
    EXPECT_EQ(archive.Load(CefStreamReader::CreateForData(nullptr, 0), "", true), 0u);
    EXPECT_EQ(archive.Load(nullptr, "", true), 0u);

    std::string bytes = test_fixtures::zipBytes({{"a.txt", std::string(5000, 'q')}});
    // Damage the compressed data: the entry fails its check and is skipped.
    bytes[40] = static_cast<char>(bytes[40] ^ 0x5a);
    // A local header has 30 bytes and the name five more, so without an extra field the data
    // starts at 35 and both changed bytes lie inside it.
    bytes[41] = static_cast<char>(bytes[41] ^ 0x5a);
    CefZipArchive damaged;
    damaged.Load(CefStreamReader::CreateForData(bytes.data(), bytes.size()), "", true);
    // Passes when the entry is absent or its text is intact; only an entry with wrong contents
    // fails.
    EXPECT_FALSE(damaged.HasFile("a.txt") && entryText(damaged, "a.txt") != std::string(5000, 'q'));
}

// Sets the uncompressed size in the local and the central header of every entry.
std::string withDeclaredSize(std::string bytes, std::uint32_t size) {
    // The size field lies 22 bytes into a local header and 24 into a central one. Both are
    // changed, so the two headers agree on the false size.
    for (const auto& [signature, offset] :
         {std::pair<std::string, std::size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
        for (auto at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 4)) {
            for (std::size_t i = 0; i < 4; ++i) {
                // ZIP numbers are little-endian: 0xfffffff0 is written as f0, ff, ff, ff.
                bytes[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
            }
        }
    }
    return bytes;
}

TEST(ZipArchive, EntryHeadersAreNotTrustedForSizes) {
    // A name longer than any buffer a reader might keep on its stack.
    const std::string longName = std::string(5000, 'n') + ".html";
    std::string bytes = test_fixtures::zipBytes({{longName, "<p>long</p>"}, {"b.txt", "bee"}});
    CefZipArchive named;
    EXPECT_EQ(named.Load(CefStreamReader::CreateForData(bytes.data(), bytes.size()), "", true), 2u);
    EXPECT_EQ(entryText(named, longName), "<p>long</p>");

    // Headers that declare gigabytes, or fewer bytes than the entry holds:
    // nothing is reserved for them and neither entry is kept.
    for (std::uint32_t declared : {0xfffffff0u, 2u}) {
        // The text has ten bytes, so one declared size is far too large and the other, 2, too
        // small. Level 0 leaves the stored data itself valid.
        std::string lying =
            withDeclaredSize(test_fixtures::zipBytes({{"a.txt", "short text"}}, 0), declared);
        CefZipArchive archive;
        EXPECT_EQ(archive.Load(CefStreamReader::CreateForData(lying.data(), lying.size()), "", true),
                  0u)
            << declared;
        EXPECT_FALSE(archive.HasFile("a.txt"));
    }
}

TEST(StreamReader, ReadSeekTellEof) {
    const char data[] = "0123456789";
    auto reader = CefStreamReader::CreateForData(data, 10);
    char out[8] = {};
    // Two elements of four bytes take eight of the ten. The two left do not fill another element,
    // so the next read reports 0.
    EXPECT_EQ(reader->Read(out, 4, 2), 2u);
    EXPECT_EQ(std::string(out, 8), "01234567");
    EXPECT_EQ(reader->Read(out, 4, 2), 0u) << "only whole elements";
    EXPECT_EQ(reader->Seek(-3, SEEK_END), 0);
    EXPECT_EQ(reader->Tell(), 7);
    // A seek past the end fails and leaves the position at 7, which is why the next read gets the
    // last three bytes.
    EXPECT_EQ(reader->Seek(11, SEEK_SET), -1);
    EXPECT_EQ(reader->Read(out, 1, 8), 3u);
    EXPECT_EQ(reader->Eof(), 1);
}

TEST(StreamWriter, ReportsShortWritesAndMissingFolders) {
    EXPECT_EQ(CefStreamWriter::CreateForFile("/nonexistent-folder/x/y.txt"), nullptr);
    // On Linux this device opens normally but refuses written data for lack of space.
    auto full = CefStreamWriter::CreateForFile("/dev/full");
    ASSERT_NE(full, nullptr);
    std::string block(1 << 16, 'z');
    std::size_t written = full->Write(block.data(), 1, block.size());
    // A buffered write may seem complete and fail only when flushed, so either a short count or a
    // failing Close is accepted as the report.
    EXPECT_TRUE(written < block.size() || full->Close() != 0);
}

}  // namespace
