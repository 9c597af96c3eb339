/*
 * A push decoder for LZMA-alone streams: write() takes compressed bytes in pieces of any length,
 * collects the header first, then decodes into a fixed output buffer and hands each block to the
 * sink. A true result from write() only means nothing has gone wrong yet; finish() decides whether
 * the stream was complete. A failure frees the decoder and returns the node to its initial state,
 * keeping only the reason, so the next non-empty write starts a new stream. After a success,
 * reset() is needed before another stream.
 */
#include "common/src/vashel/LzmaNode.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

void* lzmaAlloc(void*, std::size_t size) {
    return std::malloc(size);
}

void lzmaFree(void*, void* address) {
    std::free(address);
}

// Shared by all nodes, since it holds no state. Memory must be freed through the same pair that
// allocated it.
ISzAlloc allocator{lzmaAlloc, lzmaFree};

void report(const std::string& text) {
    std::cerr << text << std::flush;
}

}  // namespace

// Clears the decoder's pointers, which LzmaDec_Allocate inspects before it allocates.
LzmaNode::LzmaNode(Sink sink) : sink_(std::move(sink)) {
    LzmaDec_Construct(&decoder_);
}

LzmaNode::~LzmaNode() {
    if (decoderReady_) {
        LzmaDec_Free(&decoder_, &allocator);
    }
}

void LzmaNode::reset() {
    if (decoderReady_) {
        LzmaDec_Free(&decoder_, &allocator);
        LzmaDec_Construct(&decoder_);
    }
    decoderReady_ = false;
    consumed_ = 0;
    remaining_ = 0;
    declaredSize_ = 0;
    sizeKnown_ = false;
    lastStatus_ = LZMA_STATUS_NOT_SPECIFIED;
    failureReason_.clear();
}

// The reason is stored after reset(), which would otherwise clear it. It always returns false, so
// callers can return its result directly.
bool LzmaNode::fail(std::string reason, bool printReason) {
    if (printReason) {
        report(reason + "\n");
    }
    report("UnLZMA failed: resetting state.\n");
    reset();
    failureReason_ = std::move(reason);
    return false;
}

bool LzmaNode::acceptHeader() {
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // The size is little-endian and follows the five property bytes: 00 10 followed by six
        // zeros gives 4096.
        size |= static_cast<std::uint64_t>(header_[LZMA_PROPS_SIZE + i]) << (8 * i);
    }
    // All bits set is the format's way of saying the size is unknown and an end mark closes the
    // stream.
    const bool sizeKnown = size != ~std::uint64_t{0};
    // The decoder allocates the dictionary the header names before it sees any
    // data, so a header alone could ask for 4 GiB. A stream never refers back
    // further than it has produced: a known size bounds what is needed.
    std::uint64_t dictionary = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        dictionary |= static_cast<std::uint64_t>(header_[1 + i]) << (8 * i);
    }
    if (sizeKnown) {
        // A header naming 64 MiB for 1 MiB of content needs only 1 MiB, as long as the minimum is
        // no larger. The limit below is tested on this reduced value, so small content packed with
        // a huge dictionary is still accepted.
        dictionary = std::min(dictionary, std::max<std::uint64_t>(size, kMinimumDictionarySize));
    }
    if (dictionary > kMaximumDictionarySize) {
        return fail("LZMA dictionary of " + std::to_string(dictionary) +
                    " bytes is over the limit of " + std::to_string(kMaximumDictionarySize) +
                    " bytes");
    }
    // The decoder reads the dictionary size from these bytes, so the reduced value is written back
    // in place of the header's; the first byte, with the coding parameters, stays as it was.
    Byte properties[LZMA_PROPS_SIZE] = {header_[0]};
    for (std::size_t i = 0; i < 4; ++i) {
        properties[1 + i] = static_cast<Byte>(dictionary >> (8 * i));
    }
    const SRes result = LzmaDec_Allocate(&decoder_, properties, LZMA_PROPS_SIZE, &allocator);
    if (result != SZ_OK) {
        // decoderReady_ is still false, so the reset() inside fail() will not touch the decoder;
        // it is emptied here for the next attempt.
        LzmaDec_Construct(&decoder_);
        if (result == SZ_ERROR_UNSUPPORTED) {
            return fail("Unsupported data - does not seem to be LZMA Alone");
        }
        return fail("the LZMA decoder could not be set up (error " + std::to_string(result) + ")",
                    false);
    }
    sizeKnown_ = sizeKnown;
    // For an unknown size this holds all ones and is never used, because each use tests sizeKnown_
    // first.
    remaining_ = size;
    declaredSize_ = sizeKnown_ ? size : 0;
    LzmaDec_Init(&decoder_);
    decoderReady_ = true;
    return true;
}

bool LzmaNode::write(std::string_view data) {
    const Byte* input = reinterpret_cast<const Byte*>(data.data());
    std::size_t size = data.size();
    if (!decoderReady_) {
        // The old reason is kept until new data arrives, so finish() called after a failed write
        // can still report it.
        if (consumed_ == 0 && size > 0) {
            failureReason_.clear();
        }
        // The header may be split over calls: with its 13 bytes, pieces of 5 and 20 leave 12 bytes
        // for the decoder.
        while (consumed_ < kHeaderSize && size > 0) {
            header_[consumed_++] = *input++;
            --size;
        }
        if (consumed_ < kHeaderSize) {
            return true;
        }
        if (!acceptHeader()) {
            return false;
        }
    }
    if (sizeKnown_ && remaining_ == 0) {
        // The announced size is complete; whatever follows is not part of it.
        return true;
    }
    return decode(input, size);
}

bool LzmaNode::decode(const Byte* input, std::size_t size) {
    while (size > 0) {
        SizeT outputLimit = kOutputBlockSize;
        ELzmaFinishMode mode = LZMA_FINISH_ANY;
        // Near the end the output is capped at what is still due, so remaining_ cannot wrap below
        // zero, and the decoder is told that the stream should end there.
        if (sizeKnown_ && remaining_ < kOutputBlockSize) {
            outputLimit = static_cast<SizeT>(remaining_);
            mode = LZMA_FINISH_END;
        }
        // Both lengths go in as capacities and come back as the amounts actually used.
        SizeT taken = size;
        SizeT produced = outputLimit;
        const SRes result =
            LzmaDec_DecodeToBuf(&decoder_, output_, &produced, input, &taken, mode, &lastStatus_);
        if (result != SZ_OK) {
            report("LZMA error from LzmaDec_DecodeToBuf: " + std::to_string(result) + "\n");
            // The byte count includes the header and is built before fail() resets consumed_.
            return fail(result == SZ_ERROR_DATA
                            ? "the LZMA decoder found corrupt data (error 1) after " +
                                  std::to_string(consumed_ + taken) + " compressed bytes"
                            : "the LZMA decoder failed with error " + std::to_string(result),
                        false);
        }
        consumed_ += taken;
        input += taken;
        size -= taken;
        if (sizeKnown_) {
            remaining_ -= produced;
        }
        // A node without a sink fails here at its first block instead of dropping the data.
        const bool accepted =
            sink_ && sink_(std::string_view(reinterpret_cast<const char*>(output_), produced));
        if (!accepted) {
            return fail("LZMA node failed to pass extracted data further. Size: " +
                        std::to_string(produced));
        }
        if (sizeKnown_ && remaining_ == 0) {
            return true;
        }
        // Input is left but the decoder neither took nor produced anything, so another round would
        // loop forever. After an end mark this means extra bytes follow the stream.
        if (taken == 0 && produced == 0) {
            if (!sizeKnown_ && lastStatus_ == LZMA_STATUS_FINISHED_WITH_MARK) {
                report("Something even worse happened with LZMA: 0\n");
                return fail("data follows the LZMA stream's end mark", false);
            }
            report("Something bad happened with LZMA: " +
                   std::to_string(static_cast<int>(lastStatus_)) + "\n");
            return fail("the LZMA decoder made no progress (status " +
                            std::to_string(static_cast<int>(lastStatus_)) + ")",
                        false);
        }
    }
    return true;
}

bool LzmaNode::finish() {
    if (!decoderReady_) {
        // An earlier failure also leaves the decoder not ready; its reason is more exact than a
        // short header and is kept.
        if (failureReason_.empty()) {
            failureReason_ = "the compressed data ends within its " + std::to_string(kHeaderSize) +
                             "-byte header";
        }
        return false;
    }
    if (sizeKnown_) {
        // A stream with a known size may end without an end mark: reaching the
        // size completes it.
        if (remaining_ != 0) {
            failureReason_ = "the compressed data ends " + std::to_string(remaining_) +
                             " bytes before the size its header announces";
            return false;
        }
        failureReason_.clear();
        return true;
    }
    // Without a known size, only the end mark proves that nothing is missing.
    if (lastStatus_ == LZMA_STATUS_FINISHED_WITH_MARK) {
        failureReason_.clear();
        return true;
    }
    report("LZMA finishing with bad status: " + std::to_string(static_cast<int>(lastStatus_)) +
           "\n");
    failureReason_ = "the compressed data ends before the stream's end mark (status " +
                     std::to_string(static_cast<int>(lastStatus_)) + ")";
    return false;
}
