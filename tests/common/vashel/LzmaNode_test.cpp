/*
 * Feeds LZMA streams to an LzmaNode, which takes compressed bytes in pieces through write() and
 * passes the decoded blocks to a sink. Decoded collects those blocks, and feed() cuts a stream
 * into chunks so that boundaries fall inside the header and the data. A caller has to look at two
 * answers: write() is false when the stream is refused, and finish() tells whether it was
 * complete. Failures are checked through the printed messages and failureReason(), and a failed
 * node can start over with a new stream.
 */
#include "common/src/vashel/LzmaNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/fixtures/lzma_alone/LzmaAloneEncoder.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::encodeLzmaAlone;
using testing_support::LzmaAloneOptions;

// The fixed seed makes calls with the same size return the same text. The last word is cut off to
// meet the size exactly.
std::string sampleContent(std::size_t size) {
    std::mt19937 random(42);
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        // Compressible but not trivial: words from a small alphabet.
        text += "block-" + std::to_string(random() % 5000) + (random() % 7 == 0 ? "\n" : " ");
    }
    text.resize(size);
    return text;
}

// A node together with the text its sink has gathered. The sink holds a pointer to this object, so
// a Decoded must stay where it was made: in a copy the node would still append to the first one's
// output. output is declared first and so outlives the node.
struct Decoded {
    std::string output;
    LzmaNode node{[this](std::string_view block) {
        output.append(block);
        return true;
    }};
};

// Stops at the first refused chunk. The last chunk may be shorter, and an empty stream succeeds
// without a single write. chunk must not be zero, or the loop would never advance.
bool feed(LzmaNode& node, std::string_view stream, std::size_t chunk) {
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        if (!node.write(stream.substr(at, chunk))) {
            return false;
        }
    }
    return true;
}

TEST(LzmaNode, DecodesStreamsOfEveryHeaderFormInChunksOfAnySize) {
    const std::string content = sampleContent(300000);
    struct Case {
        const char* name;
        LzmaAloneOptions options;
        std::size_t chunk;
    };
    // The two options are the end mark and the size, in that order. With single bytes the header
    // itself arrives over 13 writes, while 1 << 24 is more than the whole stream and gives one
    // write.
    const Case cases[] = {
        {"end mark, no size, 4096-byte chunks", {true, false}, 4096},
        {"end mark, no size, one byte at a time", {true, false}, 1},
        {"end mark and size", {true, true}, 4096},
        {"size without end mark", {false, true}, 4096},
        {"size without end mark, whole stream at once", {false, true}, 1 << 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = encodeLzmaAlone(content, c.options);
        Decoded decoded;
        ASSERT_TRUE(feed(decoded.node, stream, c.chunk));
        EXPECT_TRUE(decoded.node.finish());
        EXPECT_EQ(decoded.output, content);
    }
}

// The stream the xz tool makes of the content with the given options, or
// nothing when the tool fails.
std::string encodedByXz(const std::string& content, const std::string& options) {
    test_support::TempFolder folder;
    folder.write("plain", content);
    const std::string command = "xz --format=lzma --keep --stdout " + options + " " +
                                (folder / "plain").string() + " > " +
                                (folder / "plain.lzma").string();
    // An empty string stands for failure; callers can tell it from a result, since a real stream
    // has at least its header.
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return folder.read("plain.lzma");
}

TEST(LzmaNode, DecodesStreamsOfTheXzToolAtSeveralPresetsAndChunkSizes) {
    const std::string content = sampleContent(300000);
    for (const char* preset : {"-0", "-3", "-6", "-6e"}) {
        const std::string stream = encodedByXz(content, preset);
        ASSERT_FALSE(stream.empty()) << "xz " << preset << " failed";
        // 13 bytes is exactly the header, so the first write then brings no compressed data at
        // all.
        for (const std::size_t chunk :
             {std::size_t{13}, std::size_t{4096}, std::size_t{65537}, stream.size()}) {
            SCOPED_TRACE(std::string(preset) + ", chunks of " + std::to_string(chunk));
            Decoded decoded;
            ASSERT_TRUE(feed(decoded.node, stream, chunk));
            EXPECT_TRUE(decoded.node.finish());
            EXPECT_EQ(decoded.output, content);
        }
    }
}

// Overwrites the dictionary size in bytes 1 to 4 of the header, lowest byte first: 0x90000000
// becomes 00 00 00 90. The stream must hold at least those five bytes.
std::string withDictionary(std::string stream, std::uint32_t dictionary) {
    for (std::size_t i = 0; i < 4; ++i) {
        stream[1 + i] = static_cast<char>(dictionary >> (8 * i));
    }
    return stream;
}

TEST(LzmaNode, AHugeDictionaryIsBoundByTheKnownSizeOrRefused) {
    // A header alone once made the decoder allocate 2.3 GB.
    const std::string hostile("\x5d\x00\x00\x00\x90\xff\xff\xff\xff\xff\xff\xff\xff", 13);
    Decoded refused;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(refused.node.write(hostile));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "LZMA dictionary of 2415919104 bytes is over the limit of 67108864 bytes\n"
              "UnLZMA failed: resetting state.\n");

    // With a size given, the dictionary need not be larger than the content.
    const std::string content = sampleContent(200000);
    // The same dictionary size as in the refused header, 0x90000000 or 2415919104 bytes, but now
    // the header also tells that the content is 200000 bytes.
    const std::string sized = withDictionary(encodeLzmaAlone(content, {true, true}), 0x90000000u);
    Decoded bounded;
    ASSERT_TRUE(feed(bounded.node, sized, 4096));
    EXPECT_TRUE(bounded.node.finish());
    EXPECT_EQ(bounded.output, content);

    // Every preset's dictionary is accepted without a size.
    const std::string unsized =
        withDictionary(encodeLzmaAlone(content, {true, false}), LzmaNode::kMaximumDictionarySize);
    Decoded largest;
    // A dictionary of exactly the maximum size passes, so the limit itself is still allowed.
    ASSERT_TRUE(feed(largest.node, unsized, 4096));
    EXPECT_TRUE(largest.node.finish());
    EXPECT_EQ(largest.output, content);
}

TEST(LzmaNode, EmptyContentWithEndMarkIsComplete) {
    Decoded decoded;
    ASSERT_TRUE(decoded.node.write(encodeLzmaAlone("")));
    // Completeness rests on the end mark, not on any output having been produced.
    EXPECT_TRUE(decoded.node.finish());
    EXPECT_EQ(decoded.output, "");
}

TEST(LzmaNode, KnownSizeStopsDecodingAndIgnoresTrailingBytes) {
    const std::string content = sampleContent(100000);
    std::string stream = encodeLzmaAlone(content, {false, true});
    // With the size in the header, the node is done after 100000 bytes and lets later input pass.
    // A stream that ends by its mark refuses such bytes, as a test further down shows.
    stream += "trailing garbage that is not part of the stream";
    Decoded decoded;
    ASSERT_TRUE(feed(decoded.node, stream, 4096));
    EXPECT_TRUE(decoded.node.finish());
    EXPECT_EQ(decoded.output, content);
}

TEST(LzmaNode, FinishBeforeHeaderIsCompleteIsFalseAndSilent) {
    Decoded decoded;
    testing::internal::CaptureStderr();
    // One byte short of a header: the write is accepted, as the rest could still come, and it
    // takes finish() to settle that it did not.
    ASSERT_TRUE(decoded.node.write(std::string(12, '\x5d')));
    EXPECT_FALSE(decoded.node.finish());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(decoded.node.failureReason(), "the compressed data ends within its 13-byte header");
}

TEST(LzmaNode, RefusesPropertiesThatAreNotLzma) {
    std::string stream = encodeLzmaAlone("some content");
    // The properties byte packs three numbers as (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 +
    // 8 = 224, so 225 is the first value that cannot be LZMA.
    stream[0] = static_cast<char>(225);
    Decoded decoded;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decoded.node.write(stream));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unsupported data - does not seem to be LZMA Alone\n"
              "UnLZMA failed: resetting state.\n");
    // The caller's message can say why.
    EXPECT_EQ(decoded.node.failureReason(), "Unsupported data - does not seem to be LZMA Alone");
    // The refusal is remembered: a node that was reset does not report itself as complete.
    EXPECT_FALSE(decoded.node.finish());
}

TEST(LzmaNode, TruncatedStreamIsNotComplete) {
    const std::string content = sampleContent(200000);
    for (LzmaAloneOptions options :
         {LzmaAloneOptions{true, false}, LzmaAloneOptions{false, true}}) {
        const std::string stream = encodeLzmaAlone(content, options);
        Decoded decoded;
        testing::internal::CaptureStderr();
        // Each write succeeds, because half a stream looks the same as one whose rest is still on
        // its way. Only finish() can tell them apart, whether the end was to be known by the mark
        // or by the size.
        ASSERT_TRUE(feed(decoded.node, stream.substr(0, stream.size() / 2), 4096));
        EXPECT_FALSE(decoded.node.finish());
        testing::internal::GetCapturedStderr();
        EXPECT_LT(decoded.output.size(), content.size());
        EXPECT_EQ(decoded.node.failureReason().rfind("the compressed data ends ", 0), 0u)
            << decoded.node.failureReason();
    }
}

TEST(LzmaNode, CorruptStreamFailsAndResets) {
    const std::string content = sampleContent(200000);
    std::string stream = encodeLzmaAlone(content);
    // Leaves the 13-byte header alone. The XOR with a non-zero value is certain to change every
    // byte it touches.
    for (std::size_t i = 20; i < stream.size(); i += 97) {
        stream[i] = static_cast<char>(stream[i] ^ 0x5a);
    }
    Decoded decoded;
    testing::internal::CaptureStderr();
    const bool fed = feed(decoded.node, stream, 4096);
    const bool complete = fed && decoded.node.finish();
    const std::string messages = testing::internal::GetCapturedStderr();
    // Where the decoder notices the damage is left open: it may refuse a chunk, end incomplete or
    // decode to other text. What must not happen is a complete result equal to the original
    // content.
    EXPECT_FALSE(complete && decoded.output == content);
    if (!fed) {
        EXPECT_NE(messages.find("UnLZMA failed: resetting state.\n"), std::string::npos);
        EXPECT_EQ(decoded.node.failureReason().rfind("the LZMA decoder ", 0), 0u)
            << decoded.node.failureReason();
    }
}

TEST(LzmaNode, BytesAfterTheEndMarkMakeTheStreamStuck) {
    std::string stream = encodeLzmaAlone(sampleContent(5000));
    Decoded decoded;
    // The stream is complete with this write, so the three bytes below have nothing left to belong
    // to.
    ASSERT_TRUE(decoded.node.write(stream));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decoded.node.write("xyz"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Something even worse happened with LZMA: 0\n"
              "UnLZMA failed: resetting state.\n");
    EXPECT_EQ(decoded.node.failureReason(), "data follows the LZMA stream's end mark");
}

TEST(LzmaNode, RefusingSinkStopsTheStream) {
    LzmaNode node([](std::string_view) { return false; });
    testing::internal::CaptureStderr();
    // The sink's false has to travel back through write(), so that a caller stops feeding when the
    // output cannot be taken.
    EXPECT_FALSE(node.write(encodeLzmaAlone(sampleContent(100000))));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("LZMA node failed to pass extracted data further. Size: "),
              std::string::npos);
    EXPECT_FALSE(node.finish());
}

TEST(LzmaNode, WriteAfterFailureStartsANewHeader) {
    Decoded decoded;
    std::string bad = encodeLzmaAlone("first");
    bad[0] = static_cast<char>(230);
    testing::internal::CaptureStderr();
    // Refused at the header, so nothing reaches the output and the comparison below sees the
    // second stream alone.
    EXPECT_FALSE(decoded.node.write(bad));
    testing::internal::GetCapturedStderr();
    const std::string content = sampleContent(7000);
    // The same node is used without any call in between: after a failure the next byte written
    // counts as the first of a new header.
    ASSERT_TRUE(feed(decoded.node, encodeLzmaAlone(content), 1000));
    EXPECT_TRUE(decoded.node.finish());
    EXPECT_EQ(decoded.output, content);
    EXPECT_EQ(decoded.node.failureReason(), "") << "a new stream forgets the old reason";
}

}  // namespace
