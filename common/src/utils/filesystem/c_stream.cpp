/*
 * Wraps fread, fwrite and fclose so that partial transfers are continued and failures come back as
 * false with an error code. A write that stops on a retryable errno resumes at the first unwritten
 * byte. The functions share no state beyond the stream passed in.
 */
#include "common/src/utils/filesystem/c_stream.h"

#include <cerrno>

namespace vantor::filesystem {

bool is_retryable_errno(int error) {
    std::error_condition condition = std::generic_category().default_error_condition(error);
    return condition == std::errc::interrupted ||
           condition == std::errc::resource_unavailable_try_again ||
           condition == std::errc::operation_would_block;
}

// True with an empty out means end of file, or that maxBytes was 0. A result shorter than maxBytes
// means the file ended early.
bool read_stream(std::FILE* stream, std::string& out, std::size_t maxBytes, std::error_code& ec) {
    if (stream == nullptr) {
        out.clear();
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    out.resize(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        std::size_t n = std::fread(out.data() + got, 1, maxBytes - got, stream);
        got += n;
        if (got == maxBytes) {
            break;
        }
        // On a read error the bytes read so far stay in out.
        if (std::ferror(stream)) {
            out.resize(got);
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        if (std::feof(stream) || n == 0) {
            break;
        }
    }
    out.resize(got);
    return true;
}

bool write_stream(std::FILE* stream, const void* data, std::size_t count, std::error_code& ec) {
    // Tested before the null checks, so writing nothing succeeds whatever the pointers are.
    if (count == 0) {
        return true;
    }
    if (stream == nullptr || data == nullptr) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        // fwrite need not set errno, so a stale value could be taken for the cause; if it is still
        // 0 after a failure, io_error is reported.
        errno = 0;
        done += std::fwrite(bytes + done, 1, count - done, stream);
        if (done == count) {
            break;
        }
        int error = errno;
        if (is_retryable_errno(error)) {
            // The stream's error flag stays set until it is cleared, even if the repeated write
            // succeeds.
            std::clearerr(stream);
            continue;
        }
        ec = error != 0 ? std::error_code(error, std::generic_category())
                        : std::make_error_code(std::errc::io_error);
        return false;
    }
    return true;
}

bool close_stream(std::FILE*& stream, std::error_code& ec) {
    if (stream == nullptr) {
        return true;
    }
    std::FILE* closing = stream;
    stream = nullptr;
    errno = 0;
    if (std::fclose(closing) != 0) {
        int error = errno;
        ec = error != 0 ? std::error_code(error, std::generic_category())
                        : std::make_error_code(std::errc::io_error);
        return false;
    }
    ec.clear();
    return true;
}

}  // namespace vantor::filesystem
