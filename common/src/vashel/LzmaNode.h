#pragma once
// Streaming decoder for LZMA-alone data (13-byte header, then the LZMA stream).
// One thread at a time feeds a node; the node owns its decoder state and output
// block, the sink is called synchronously from write().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <LzmaDec.h>

class LzmaNode {
public:
    // Receives each decoded block; returns false to stop the stream.
    using Sink = std::function<bool(std::string_view block)>;

    static constexpr std::size_t kHeaderSize = 13;
    static constexpr std::size_t kOutputBlockSize = 65536;
    // Every encoder preset stays within this dictionary; a larger one is refused.
    static constexpr std::uint64_t kMaximumDictionarySize = 64ull << 20;
    static constexpr std::uint64_t kMinimumDictionarySize = 4096;

    explicit LzmaNode(Sink sink);
    ~LzmaNode();
    LzmaNode(const LzmaNode&) = delete;
    LzmaNode& operator=(const LzmaNode&) = delete;

    // Consumes a chunk of compressed bytes; false when the stream failed (the
    // node is then back at its start state).
    bool write(std::string_view data);
    // True when the stream is complete: its end mark was seen, or the size the
    // header announced has been produced.
    bool finish();
    void reset();

    // The uncompressed size from the header, when the header is complete and
    // gives one.
    bool sizeKnown() const { return decoderReady_ && sizeKnown_; }
    std::uint64_t declaredSize() const { return declaredSize_; }

    // Why the last failed write() or finish() refused the stream, for the
    // caller's own message; empty after a success and after reset().
    const std::string& failureReason() const { return failureReason_; }

private:
    // Prints the reason (unless the message was printed already) and
    // "UnLZMA failed", resets the node and keeps the reason; false.
    bool fail(std::string reason, bool printReason = true);
    bool acceptHeader();
    bool decode(const Byte* input, std::size_t size);

    Sink sink_;
    Byte output_[kOutputBlockSize];
    Byte header_[kHeaderSize] = {};
    std::uint64_t consumed_ = 0;
    std::uint64_t remaining_ = 0;
    std::uint64_t declaredSize_ = 0;
    bool sizeKnown_ = false;
    CLzmaDec decoder_;
    bool decoderReady_ = false;
    ELzmaStatus lastStatus_ = LZMA_STATUS_NOT_SPECIFIED;
    std::string failureReason_;
};
