#pragma once
// Byte streams: a reader over memory and a writer into a file. A stream is
// used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "launcher/cef_ui/base/CefBase.h"

class CefStreamReader {
public:
    virtual ~CefStreamReader() = default;
    // Reads up to n elements of `size` bytes; answers the number of whole
    // elements read.
    virtual std::size_t Read(void* ptr, std::size_t size, std::size_t n) = 0;
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
    virtual int Seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t Tell() = 0;
    virtual int Eof() = 0;

    // A reader over memory that the caller keeps alive and unchanged for the
    // reader's life (nothing is copied). Null for null data with a size.
    static CefRefPtr<CefStreamReader> CreateForData(const void* data, std::size_t size);
};

class CefStreamWriter {
public:
    virtual ~CefStreamWriter() = default;
    // Answers the number of whole elements written.
    virtual std::size_t Write(const void* ptr, std::size_t size, std::size_t n) = 0;
    virtual int Seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t Tell() = 0;
    // Pushes buffered bytes to the file; 0 on success.
    virtual int Flush() = 0;
    // Flushes and closes; 0 on success. Later calls answer the first result.
    virtual int Close() = 0;

    // Creates or truncates the file (its folder is not created); null when
    // it cannot be opened, with errno telling why.
    static CefRefPtr<CefStreamWriter> CreateForFile(const std::string& fileName);
};
