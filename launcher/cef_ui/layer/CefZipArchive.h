#pragma once
// A zip archive read whole into memory: every entry's data is held once, so
// lookups and reads after Load touch no file. Load runs on one thread; once
// loaded, any thread may read it (nothing changes it any more).
//
// Entry names are matched without regard to ASCII letter case, with "/"
// separators; folder entries are not kept.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "launcher/cef_ui/base/CefBase.h"
#include "launcher/cef_ui/layer/CefStream.h"

class CefZipArchive {
public:
    class File {
    public:
        explicit File(std::vector<unsigned char> data) : data_(std::move(data)) {}
        const unsigned char* GetData() const { return data_.data(); }
        std::size_t GetDataSize() const { return data_.size(); }
        // A reader over the entry's data; keep the entry alive while reading.
        CefRefPtr<CefStreamReader> GetStreamReader() const {
            return CefStreamReader::CreateForData(data_.data(), data_.size());
        }

    private:
        std::vector<unsigned char> data_;
    };

    // Reads every entry of the zip in the stream (empty password: none).
    // With overwriteExisting a later entry of the same name replaces an
    // earlier one, else the first is kept. Answers the number of entries
    // added; a stream that is not a zip adds none. An entry that fails to
    // decompress or to check is skipped.
    std::size_t Load(CefRefPtr<CefStreamReader> stream, const std::string& password,
                     bool overwriteExisting);

    bool HasFile(const std::string& fileName) const;
    CefRefPtr<File> GetFile(const std::string& fileName) const;
    std::size_t GetFileCount() const { return files_.size(); }
    bool RemoveFile(const std::string& fileName);
    void Clear() { files_.clear(); }

private:
    std::map<std::string, CefRefPtr<File>> files_;
};
