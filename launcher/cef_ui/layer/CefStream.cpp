/*
 * Backs the two stream factories: one hands out a bounds-checked cursor over borrowed memory, the
 * other a thin wrapper over a stdio file. The reader keeps one position, which reads advance and
 * seeks replace, and it stays between 0 and the size. The writer owns its file until Close; after
 * that, writes, seeks, tells and flushes report failure instead of touching the closed file.
 */
#include "launcher/cef_ui/layer/CefStream.h"

#include <algorithm>

#include <cerrno>
#include <cstring>

namespace {

class MemoryReader final : public CefStreamReader {
public:
    MemoryReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Read(void* ptr, std::size_t size, std::size_t n) override {
        if (size == 0 || n == 0) {
            return 0;
        }
        std::size_t available = size_ - position_;
        // Whole elements only: with 10 bytes left, size 4 and n 5, 10 / 4 gives 2, so 8 bytes are
        // copied and the last 2 stay unread. Dividing rather than multiplying n by size keeps a
        // huge n from overflowing.
        std::size_t count = std::min(n, available / size);
        if (count == 0) {
            return 0;
        }
        std::memcpy(ptr, data_ + position_, count * size);
        position_ += count * size;
        return count;
    }

    int Seek(std::int64_t offset, int whence) override {
        std::int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = static_cast<std::int64_t>(position_);
        } else if (whence == SEEK_END) {
            base = static_cast<std::int64_t>(size_);
        } else if (whence != SEEK_SET) {
            return -1;
        }
        std::int64_t target = base + offset;
        // The end itself is a valid target, so SEEK_END with offset 0 followed by Tell gives the
        // length. A refused seek leaves the position as it was.
        if (target < 0 || target > static_cast<std::int64_t>(size_)) {
            return -1;
        }
        position_ = static_cast<std::size_t>(target);
        return 0;
    }

    std::int64_t Tell() override { return static_cast<std::int64_t>(position_); }
    // Reports the end as soon as the position reaches it, without a failed read first as feof
    // needs.
    int Eof() override { return position_ >= size_ ? 1 : 0; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class FileWriter final : public CefStreamWriter {
public:
    explicit FileWriter(std::FILE* file) : file_(file) {}
    ~FileWriter() override { Close(); }

    std::size_t Write(const void* ptr, std::size_t size, std::size_t n) override {
        return file_ != nullptr ? std::fwrite(ptr, size, n, file_) : 0;
    }
    int Seek(std::int64_t offset, int whence) override {
        return file_ != nullptr ? fseeko(file_, static_cast<off_t>(offset), whence) : -1;
    }
    std::int64_t Tell() override { return file_ != nullptr ? ftello(file_) : -1; }
    int Flush() override { return file_ != nullptr ? std::fflush(file_) : -1; }
    int Close() override {
        if (file_ != nullptr) {
            // fclose writes out what is still buffered, so a write error may show up only here.
            // The result is kept because the destructor calls Close again.
            closeResult_ = std::fclose(file_) == 0 ? 0 : -1;
            file_ = nullptr;
        }
        return closeResult_;
    }

private:
    std::FILE* file_;
    int closeResult_ = 0;
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, std::size_t size) {
    if (data == nullptr && size != 0) {
        return nullptr;
    }
    return std::make_shared<MemoryReader>(static_cast<const unsigned char*>(data), size);
}

CefRefPtr<CefStreamWriter> CefStreamWriter::CreateForFile(const std::string& fileName) {
    // Close-on-exec, so a started game or updater does not inherit it.
    std::FILE* file = std::fopen(fileName.c_str(), "wbe");
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_shared<FileWriter>(file);
}
