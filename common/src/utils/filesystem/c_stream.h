#pragma once
// The C runtime stream operations that every filesystem implementation shares.
// The caller owns the stream and serialises work on it.

#include <cstdio>
#include <string>
#include <system_error>

namespace vantor::filesystem {

// errno values after which a stream call is simply repeated.
bool is_retryable_errno(int error);

bool read_stream(std::FILE* stream, std::string& out, std::size_t maxBytes, std::error_code& ec);
bool write_stream(std::FILE* stream, const void* data, std::size_t count, std::error_code& ec);
// Closes once and nulls the handle whatever fclose returns: the stream is
// gone either way, and a second fclose would act on a freed stream.
bool close_stream(std::FILE*& stream, std::error_code& ec);

}  // namespace vantor::filesystem
