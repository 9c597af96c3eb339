/*
 * Unpacking streams the source in small chunks through an LzmaNode, whose sink counts, hashes and
 * writes each decoded block to a temporary output. The node's finish() must then confirm a
 * complete stream, and the size and digest are compared with the expected content. Only after both
 * does the output get committed over the destination. The first failure puts its reason in the
 * shared error string, which is logged once at the end.
 */
#include "common/src/vashel/LzmaFile.h"

#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/LzmaNode.h"
#include "common/src/vashel/Sha1.h"

namespace vashel {

using vantor::filesystem::file_handle;
using vantor::filesystem::path;

namespace {

constexpr std::size_t kInputChunkSize = 4096;

// Owns one open handle for a scope, so every return path closes it. A failed open leaves the
// handle false, which callers test through get().
class OpenFile {
public:
    OpenFile(vantor::filesystem::base_filesystem& fs, const path& p, const char* mode,
             std::error_code& ec)
        : fs_(fs), handle_(fs.open_file(p, mode, ec)) {}
    ~OpenFile() {
        std::error_code ec;
        if (handle_) {
            fs_.close_file(handle_, ec);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    file_handle get() const { return handle_; }

private:
    vantor::filesystem::base_filesystem& fs_;
    file_handle handle_;
};

// Decodes the whole source into the open output; the reason of a failure in error.
bool decodeInto(vantor::filesystem::base_filesystem& fs, OpenFile& input,
                vantor::filesystem::atomic_file& output, const UnpackedContent& expected,
                std::string& error, const std::function<void(std::uint64_t)>& onWritten) {
    Sha1 digest;
    std::uint64_t written = 0;
    std::error_code ec;
    LzmaNode node([&](std::string_view block) {
        written += block.size();
        // Checked before the write: with 1000 bytes expected and 900 written, a 200-byte block
        // makes 1100 and stops here, so the excess never reaches the disk.
        if (expected.size && written > *expected.size) {
            error = "unpacked content is larger than the expected " +
                    std::to_string(*expected.size) + " bytes";
            return false;
        }
        digest.update(block);
        // The node also calls the sink when a step consumed input but produced nothing.
        if (block.empty()) {
            return true;
        }
        if (!output.write(block, ec)) {
            return false;
        }
        if (onWritten) {
            onWritten(block.size());
        }
        return true;
    });
    std::string chunk;
    for (;;) {
        if (!fs.read_file(input.get(), chunk, kInputChunkSize, ec)) {
            error = "cannot read the compressed file: " + ec.message();
            return false;
        }
        if (chunk.empty()) {
            break;
        }
        if (!node.write(chunk)) {
            // A refusal by the sink also makes write() fail. A reason it already set is kept;
            // otherwise a set ec means the output failed, and a clear one means the decoder did.
            if (error.empty()) {
                error = ec ? "cannot write the unpacked file: " + ec.message()
                           : "the compressed data is corrupt: " + node.failureReason();
            }
            return false;
        }
    }
    // Running out of input is not proof of completeness: a truncated file can decode without error
    // up to its last byte.
    if (!node.finish()) {
        error = "the compressed data is incomplete: " + node.failureReason();
        return false;
    }
    return matches_expected(expected, written, digest, "unpacked content", error);
}

}  // namespace

bool unpack_lzma_file(vantor::filesystem::base_filesystem& fs, const path& source,
                      const path& destination, const UnpackedContent& expected, std::string& error,
                      const std::function<void(std::uint64_t)>& onWritten) {
    // decodeInto relies on an empty string here to tell whether its sink has already given a
    // reason.
    error.clear();
    std::error_code ec;
    OpenFile input(fs, source, "rb", ec);
    if (!input.get()) {
        error = "cannot open the compressed file: " + ec.message();
    } else {
        vantor::filesystem::atomic_file output(fs, destination, {.temporary_suffix = ".unpacking"});
        if (!output.open(ec)) {
            error = "cannot create the unpacked file: " + ec.message();
        } else if (decodeInto(fs, input, output, expected, error, onWritten) &&
                   commit_into_place(fs, output, expected.executable, error)) {
            return true;
        }
    }
    LOG_BREADCRUMB(Error, file) << "Failed to unpack " << source << " into " << destination << ": "
                                << error;
    return false;
}

}  // namespace vashel
