/*
 * Runs the digest cache against real files in a temporary folder. A Sha1Cacher loads remembered
 * digests from its cache file, answers get() from them while a file's write time matches, hashes
 * the file otherwise, and writes the cache file back when it is destroyed with changes. Many tests
 * therefore put the object in an inner block, so that the file is complete before they read it or
 * load it again. Others write cache lines by hand, in the form path, " /#// ", digest, blank,
 * time, and inspect the table through snapshot().
 */
#include "common/src/vashel/Sha1Cacher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "tests/common/utils/sentry/logsites/RecordingReceiver.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;
using vantor::filesystem::path;

auto& fs() {
    return vantor::filesystem::default_filesystem();
}

// Moves the file's last-write time so that a change is seen whatever the
// clock's resolution.
void touch(const TempFolder& folder, std::string_view relative, int secondsLater) {
    const auto file = folder / relative;
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::seconds(secondsLater));
}

bool anyLineStartsWithTwoSlashes(const std::string& text) {
    // The rfind limited to position 0 tests only the start of the text; later lines are found
    // through the newline before them.
    return text.rfind("//", 0) == 0 || text.find("\n//") != std::string::npos;
}

TEST(Sha1Cacher, RemembersDigestsAcrossRestartsAndNoticesChanges) {
    TempFolder folder;
    folder.write("data/a.bin", "first content");
    folder.write("data/b.bin", "");
    const path cacheFile = folder.at("cache.sha1");
    {
        // The closing brace of this block destroys the cache, which saves both digests; the checks
        // below need that file.
        Sha1Cacher cache(fs(), cacheFile);
        EXPECT_EQ(cache.get(folder.at("data/a.bin")), vashel::sha1Hex("first content"));
        EXPECT_EQ(cache.get(folder.at("data/b.bin")), vashel::sha1Hex(""));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "cache.sha1_tmp"));
    // Looks for leftovers under any name ending in "_tmp", not just the one checked above.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() >= 4 && name.compare(name.size() - 4, 4, "_tmp") == 0) << name;
    }
    const std::string saved = folder.read("cache.sha1");
    // The file's own POSIX text, with a single leading "/".
    EXPECT_FALSE(anyLineStartsWithTwoSlashes(saved)) << saved;
    EXPECT_NE(saved.find((folder / "data/a.bin").string() + " /#// " +
                         vashel::sha1Hex("first content") + " "),
              std::string::npos)
        << saved;

    // Unchanged time: the remembered digest is used, even for changed content.
    const auto time = std::filesystem::last_write_time(folder / "data/a.bin");
    // Writing moves the file's time, so the saved time is put back after the write and not before
    // it.
    folder.write("data/a.bin", "other content");
    std::filesystem::last_write_time(folder / "data/a.bin", time);
    {
        Sha1Cacher cache(fs(), cacheFile);
        // Both entries are there before any get(), so they came from the cache file.
        EXPECT_EQ(cache.snapshot().size(), 2u);
        EXPECT_EQ(cache.get(folder.at("data/a.bin")), vashel::sha1Hex("first content"));
        // Five seconds later the stored time no longer matches, which makes the next get() hash
        // the new content.
        touch(folder, "data/a.bin", 5);
        EXPECT_EQ(cache.get(folder.at("data/a.bin")), vashel::sha1Hex("other content"));
    }
    Sha1Cacher reloaded(fs(), cacheFile);
    // Reading it back from a third object shows that the replaced digest was saved too; at() would
    // throw if the path were missing.
    EXPECT_EQ(reloaded.snapshot().at(folder.at("data/a.bin")).sha1,
              vashel::sha1Hex("other content"));
}

TEST(Sha1Cacher, AGivenTimeIsUsedInsteadOfAskingForIt) {
    TempFolder folder;
    folder.write("f", "content");
    const path file = folder.at("f");
    Sha1Cacher cache(fs(), folder.at("cache.sha1"));
    // current() only consults the table: before the first get() it has no answer, and it does not
    // hash the file to find one.
    EXPECT_EQ(cache.current(file, 42), std::nullopt);
    EXPECT_EQ(cache.get(file, 42), vashel::sha1Hex("content"));
    EXPECT_EQ(cache.snapshot().at(file).lastWriteTime, 42);
    EXPECT_EQ(cache.current(file, 42), vashel::sha1Hex("content"));
    EXPECT_EQ(cache.current(file, 43), std::nullopt);

    // Only the exact time answers from the table; another one hashes again.
    folder.write("f", "changed");
    // The content has changed, but 42 is still the stored time, so the old digest comes back. The
    // call with 43 then hashes and replaces the entry.
    EXPECT_EQ(cache.get(file, 42), vashel::sha1Hex("content"));
    EXPECT_EQ(cache.get(file, 43), vashel::sha1Hex("changed"));
    EXPECT_EQ(cache.snapshot().at(file).lastWriteTime, 43);

    // Without a time the digest is computed but cannot be kept.
    EXPECT_EQ(cache.get(file, std::nullopt), vashel::sha1Hex("changed"));
    // The entry stored under time 43 is gone as well: a digest without a time removes what was
    // remembered for that path.
    EXPECT_TRUE(cache.snapshot().empty());
}

// For a repeated path the later line wins, wherever it stands: b/y ends with 23, not 22, and c
// with time 4, not 3. Six lines thus leave four entries.
TEST(Sha1Cacher, LinesOutOfOrderOrRepeatedLoadLikeSortedOnes) {
    TempFolder folder;
    folder.write("cache.sha1",
                 "b/y /#// 22 2\n"
                 "a /#// 11 1\n"
                 "b/y /#// 23 3\n"
                 "c /#// 33 3\n"
                 "c /#// 34 4\n"
                 "b /#// 44 4\n");
    Sha1Cacher cache(fs(), folder.at("cache.sha1"));
    const Sha1Cacher::Table table = cache.snapshot();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table.at(path("a")).sha1, "11");
    EXPECT_EQ(table.at(path("b")).sha1, "44");
    EXPECT_EQ(table.at(path("b/y")).sha1, "23");
    EXPECT_EQ(table.at(path("c")).lastWriteTime, 4);
}

TEST(Sha1Cacher, SavedOrderIsThePathOrderForAnyNames) {
    // Names made of bytes that sort around the separator and the zero byte.
    std::mt19937 random(11);
    // The length is passed because the text contains a zero byte, at which a plain literal would
    // end.
    const std::string alphabet("ab-\0\x01\xff", 6);
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        // About a quarter of the paths start at the root, under a first component beginning with
        // "r".
        std::string text = random() % 4 == 0 ? "/r" : "";
        const int components = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < components; ++c) {
            if (!text.empty()) {
                text += '/';
            }
            const int length = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < length; ++k) {
                text += alphabet[random() % alphabet.size()];
            }
        }
        // The number makes each digest unique, so a digest alone tells which line an entry came
        // from. The names contain neither blank nor "#", so the separator cannot occur inside
        // them.
        lines += text + " /#// x" + std::to_string(i) + " " + std::to_string(i) + "\n";
    }
    TempFolder folder;
    folder.write("f", "content");
    folder.write("cache.sha1", lines);
    Sha1Cacher::Table expected;
    {
        Sha1Cacher cache(fs(), folder.at("cache.sha1"));
        // Short random names repeat and later lines replace earlier ones, so the table holds fewer
        // than 300 entries; the bound makes sure that enough remain to test the order.
        ASSERT_GT(cache.snapshot().size(), 100u);
        // Adds an entry so that the cache counts as changed and is written out at the end of the
        // block. The expected table is taken afterwards in order to include it.
        cache.get(folder.at("f"), 1);
        expected = cache.snapshot();
    }
    // Every entry reads back as it was, and the lines come in path order
    // (each line's digest names its entry).
    std::string digestsInPathOrder;
    for (const auto& [file, entry] : expected) {
        digestsInPathOrder += entry.sha1 + "\n";
    }
    std::string digestsAsWritten;
    const std::string written = folder.read("cache.sha1");
    for (std::size_t at = 0; (at = written.find(" /#// ", at)) != std::string::npos;) {
        // The separator is six characters long, so this moves from its first blank to the digest,
        // which runs up to the next blank. The following search goes on from there.
        at += 6;
        digestsAsWritten += written.substr(at, written.find(' ', at) - at) + "\n";
    }
    EXPECT_EQ(digestsAsWritten, digestsInPathOrder);
    Sha1Cacher reloaded(fs(), folder.at("cache.sha1"));
    const Sha1Cacher::Table reread = reloaded.snapshot();
    // Equal sizes together with every expected path being found rule out extra entries as well as
    // lost ones.
    ASSERT_EQ(reread.size(), expected.size());
    for (const auto& [file, entry] : expected) {
        const auto found = reread.find(file);
        ASSERT_NE(found, reread.end()) << file.generic_string();
        EXPECT_EQ(found->second.sha1, entry.sha1);
    }
}

TEST(Sha1Cacher, SavedLinesComeInPathOrder) {
    TempFolder folder;
    folder.write("f", "content");
    // Component order differs from text order: "a/b" comes before "a-b".
    folder.write("cache.sha1",
                 "c /#// 3 3\nab /#// 5 5\na-b /#// 4 4\nb/y /#// 2 2\na/b /#// 6 6\n"
                 "b /#// 1 1\na /#// 7 7\n");
    {
        Sha1Cacher cache(fs(), folder.at("cache.sha1"));
        // Loading alone changes nothing; this new entry causes the file to be written, and its
        // line is the last one expected below.
        cache.get(folder.at("f"), 7);
    }
    // As plain bytes "-" sorts before "/", which would put a-b ahead of a/b. By components, a is
    // compared with a-b first and is the shorter, so a/b comes first.
    EXPECT_EQ(folder.read("cache.sha1"),
              "a /#// 7 7\na/b /#// 6 6\na-b /#// 4 4\nab /#// 5 5\n"
              "b /#// 1 1\nb/y /#// 2 2\nc /#// 3 3\n" +
                  (folder / "f").string() + " /#// " + vashel::sha1Hex("content") + " 7\n");
}

TEST(Sha1Cacher, TheEarlierTripleSlashFormStillReadsAndIsRewrittenWithOne) {
    TempFolder folder;
    folder.write("data/a.bin", "content");
    folder.write("f", "other");
    const path file = folder.at("data/a.bin");
    const std::string posixText = (folder / "data/a.bin").string();
    std::error_code ec;
    // The time comes from the same filesystem object the cache uses, so its count equals the one
    // get() compares with.
    const std::int64_t stamp = fs().last_write_time(file, ec).time_since_epoch().count();
    ASSERT_FALSE(ec);
    // The native text already starts with "/", so two more give the triple form. Forty a's are not
    // the digest of "content", so getting them back proves that the file was not hashed.
    folder.write("cache.sha1", "//" + posixText + " /#// " + std::string(40, 'a') + " " +
                                   std::to_string(stamp) + "\n");
    {
        Sha1Cacher cache(fs(), folder.at("cache.sha1"));
        // Found under the file's own path: answered from the table, not hashed.
        EXPECT_EQ(cache.get(file), std::string(40, 'a'));
        cache.get(folder.at("f"), 1);  // a change, so that the file is written again
    }
    const std::string rewritten = folder.read("cache.sha1");
    EXPECT_NE(rewritten.find(posixText + " /#// " + std::string(40, 'a')), std::string::npos)
        << rewritten;
    EXPECT_FALSE(anyLineStartsWithTwoSlashes(rewritten)) << rewritten;
}

TEST(Sha1Cacher, AFirstFolderNamedLikeADriveKeepsItsPlace) {
    // "/c/x" read as generic text names drive c; the folder /c under the
    // root keeps the longer form so that it reads back as the same place.
    TempFolder folder;
    const path underRoot = path::from_posix("/c/x");
    const path onDrive("/c/x");
    ASSERT_NE(underRoot, onDrive);
    folder.write("f", "content");
    // Two lines that differ only in their leading slashes must stay two entries, with digests 11
    // and 22 telling them apart.
    folder.write("cache.sha1", "///c/x /#// 11 1\n/c/x /#// 22 2\n");
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load == 0 ? "as written by hand" : "as saved");
        Sha1Cacher cache(fs(), folder.at("cache.sha1"));
        const Sha1Cacher::Table table = cache.snapshot();
        // The first round loads the two lines and then adds f, so the second round finds three.
        ASSERT_EQ(table.size(), load == 0 ? 2u : 3u);
        EXPECT_EQ(table.at(underRoot).sha1, "11");
        EXPECT_EQ(table.at(onDrive).sha1, "22");
        cache.get(folder.at("f"), 1);
    }
}

TEST(Sha1Cacher, SaveAndLoadKeepEveryEntry) {
    TempFolder folder;
    // Paths may contain blanks and times may be negative. The line with the negative time is
    // replaced by the last one but still has to parse, since one bad line would empty the table.
    folder.write("cache.sha1",
                 "/x/one /#// aaaa 0\n"
                 "rel/two /#// bbbb -1234567890123\n"
                 "with blank/three /#// cccc 17\n"
                 "rel/two /#// dddd 99\n");
    const path cacheFile = folder.at("cache.sha1");
    Sha1Cacher::Table table;
    {
        Sha1Cacher cache(fs(), cacheFile);
        table = cache.snapshot();
        ASSERT_EQ(table.size(), 3u);
        EXPECT_EQ(table.at(path("rel/two")).sha1, "dddd");
        EXPECT_EQ(table.at(path("rel/two")).lastWriteTime, 99);
        EXPECT_EQ(table.at(path("with blank/three")).lastWriteTime, 17);
    }
    Sha1Cacher again(fs(), cacheFile);
    const auto reread = again.snapshot();
    ASSERT_EQ(reread.size(), table.size());
    for (const auto& [p, entry] : table) {
        EXPECT_EQ(reread.at(p).sha1, entry.sha1);
        EXPECT_EQ(reread.at(p).lastWriteTime, entry.lastWriteTime);
    }
}

TEST(Sha1Cacher, ABrokenLineEmptiesTheWholeTable) {
    // Each text starts with a good line, followed by one with no time, a blank after the time, no
    // separator, or a letter after the digits.
    const char* broken[] = {
        "a /#// aaaa 1\nb /#// bbbb\n",
        "a /#// aaaa 1\nb /#// bbbb 2 \n",
        "a /#// aaaa 1\nno separator here 3\n",
        "a /#// aaaa 1\nb /#// bbbb 12x\n",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        TempFolder folder;
        folder.write("cache.sha1", text);
        // Made before the cache, so that it is already listening when the bad line is reported.
        RecordingReceiver receiver;
        Sha1Cacher cache(fs(), folder.at("cache.sha1"));
        EXPECT_TRUE(cache.snapshot().empty());

        // The report groups every bad cache under one text; the line's
        // details stay in the breadcrumb.
        const auto events = receiver.events();
        ASSERT_EQ(events.size(), 1u);
        // The source line number inside the parentheses is left unchecked, so only the text before
        // and after it is compared.
        EXPECT_TRUE(events[0].starts_with("[Error: Sha1Cacher.cpp(")) << events[0];
        EXPECT_TRUE(events[0].ends_with(")] Failed to read sha1 line")) << events[0];
        std::vector<std::string> errorBreadcrumbs;
        for (const auto& breadcrumb : receiver.breadcrumbs()) {
            // Breadcrumbs of other levels are skipped, so they do not disturb the count of one.
            if (breadcrumb.level == 3) {
                errorBreadcrumbs.push_back(breadcrumb.message);
            }
        }
        ASSERT_EQ(errorBreadcrumbs.size(), 1u);
        EXPECT_NE(errorBreadcrumbs[0].find("] Error reading cached SHA-1: "), std::string::npos);
    }
}

TEST(Sha1Cacher, UnreadableFilesHaveNoDigestAndAreNotRemembered) {
    TempFolder folder;
    folder.write("present", "content");
    Sha1Cacher cache(fs(), folder.at("cache.sha1"));
    EXPECT_EQ(cache.get(folder.at("missing")), "");
    EXPECT_EQ(cache.get(folder.at("present")), vashel::sha1Hex("content"));
    std::filesystem::remove(folder / "present");
    // The digest was remembered a moment ago, but a file that is gone gets an empty answer, and
    // its entry is dropped, as the empty snapshot at the end shows.
    EXPECT_EQ(cache.get(folder.at("present")), "");
    // A directory opens on some systems but cannot be read as a file.
    std::filesystem::create_directory(folder / "dir");
    EXPECT_EQ(cache.get(folder.at("dir")), "");
    EXPECT_TRUE(cache.snapshot().empty());
}

TEST(Sha1Cacher, ManyThreadsAskAtOnce) {
    TempFolder folder;
    constexpr int kFiles = 64;
    for (int i = 0; i < kFiles; ++i) {
        // Length and letter vary with the number, so a digest returned for the wrong file would be
        // noticed.
        folder.write("f" + std::to_string(i),
                     std::string(1000 + i, static_cast<char>('a' + i % 26)));
    }
    Sha1Cacher cache(fs(), folder.at("cache.sha1"));
    std::vector<std::thread> threads;
    std::vector<std::string> results(kFiles * 4);
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop goes on changing it, while the shared
        // objects are captured by reference and outlive the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                // Each thread writes only its own 64 slots, thread 1 those from 64 to 127, so
                // results needs no lock.
                results[t * kFiles + i] = cache.get(folder.at("f" + std::to_string(i)));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kFiles * 4; ++i) {
        EXPECT_EQ(results[i], vashel::sha1Hex(folder.read("f" + std::to_string(i % kFiles))));
    }
    // 256 calls leave one entry per file, however the threads overlapped.
    EXPECT_EQ(cache.snapshot().size(), static_cast<std::size_t>(kFiles));
}

}  // namespace

namespace {

TEST(Sha1Cacher, RewritesTheCacheFileOnlyWhenSomethingChanged) {
    TempFolder folder;
    folder.write("f", "content");
    const path cacheFile = folder.at("cache.sha1");
    {
        Sha1Cacher cache(fs(), cacheFile);
        cache.get(folder.at("f"));
    }
    // A repeated line, which a rewrite would write once, shows whether the file was written.
    const std::string unchanged =
        folder.read("cache.sha1") + "other /#// abcd 5\n" + "other /#// abcd 5\n";
    folder.write("cache.sha1", unchanged);
    {
        Sha1Cacher cache(fs(), cacheFile);
        EXPECT_EQ(cache.get(folder.at("f")), vashel::sha1Hex("content"));
    }
    EXPECT_EQ(folder.read("cache.sha1"), unchanged);

    folder.write("cache.sha1", "broken line\n");
    { Sha1Cacher cache(fs(), cacheFile); }
    // Dropping a bad table counts as a change, so the file is rewritten empty even though no
    // digest was asked for.
    EXPECT_EQ(folder.read("cache.sha1"), "");
}

}  // namespace
