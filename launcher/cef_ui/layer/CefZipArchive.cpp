#include "launcher/cef_ui/layer/CefZipArchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// minizip's I/O callbacks over a layer stream reader, so the archive is read
// straight from memory.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    return opaque;
}

uLong ZCALLBACK memoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<uLong>(static_cast<CefStreamReader*>(stream)->Read(buffer, 1, size));
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf stream) {
    return static_cast<ZPOS64_T>(static_cast<CefStreamReader*>(stream)->Tell());
}

long ZCALLBACK memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        whence = SEEK_CUR;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        whence = SEEK_END;
    }
    return static_cast<CefStreamReader*>(stream)->Seek(static_cast<std::int64_t>(offset), whence);
}

int ZCALLBACK memoryClose(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK memoryError(voidpf, voidpf) {
    return 0;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The current entry's data; false when it cannot be read, fails its check or
// is not the size its header declares. The buffer grows with what is really
// decompressed: a header may declare any size, and reserving it up front
// would let a few bytes of archive ask for gigabytes.
bool readCurrentEntry(unzFile zip, const char* password, std::uint64_t size,
                      std::vector<unsigned char>& data) {
    if (unzOpenCurrentFilePassword(zip, password) != UNZ_OK) {
        return false;
    }
    constexpr std::size_t kChunk = 1 << 16;
    data.clear();
    bool ok = true;
    for (;;) {
        const std::size_t done = data.size();
        data.resize(done + kChunk);
        const int got = unzReadCurrentFile(zip, data.data() + done, static_cast<unsigned>(kChunk));
        data.resize(done + static_cast<std::size_t>(std::max(got, 0)));
        if (got < 0 || data.size() > size) {
            ok = false;
            break;
        }
        if (got == 0) {
            ok = data.size() == size;
            break;
        }
    }
    // Reports a CRC mismatch once the whole entry has been read.
    if (unzCloseCurrentFile(zip) != UNZ_OK) {
        ok = false;
    }
    return ok;
}

}  // namespace

std::size_t CefZipArchive::Load(CefRefPtr<CefStreamReader> stream, const std::string& password,
                                bool overwriteExisting) {
    if (!stream) {
        return 0;
    }
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memoryOpen;
    functions.zread_file = memoryRead;
    functions.zwrite_file = memoryWrite;
    functions.ztell64_file = memoryTell;
    functions.zseek64_file = memorySeek;
    functions.zclose_file = memoryClose;
    functions.zerror_file = memoryError;
    functions.opaque = stream.get();
    unzFile zip = unzOpen2_64("", &functions);
    if (zip == nullptr) {
        return 0;
    }
    const char* pass = password.empty() ? nullptr : password.c_str();
    std::size_t added = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            continue;
        }
        // The name at its full length, one byte more for the terminator the
        // library writes only when there is room: a name as long as the
        // buffer would otherwise be read on past its end.
        std::string name(info.size_filename + 1, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()),
                                    nullptr, 0, nullptr, 0) != UNZ_OK) {
            continue;
        }
        name.resize(info.size_filename);
        std::string entryName = lowerAscii(std::move(name));
        if (entryName.empty() || entryName.back() == '/') {
            continue;
        }
        if (!overwriteExisting && files_.count(entryName) != 0) {
            continue;
        }
        std::vector<unsigned char> data;
        if (!readCurrentEntry(zip, pass, info.uncompressed_size, data)) {
            continue;
        }
        files_[entryName] = std::make_shared<File>(std::move(data));
        ++added;
    }
    unzClose(zip);
    return added;
}

bool CefZipArchive::HasFile(const std::string& fileName) const {
    return files_.count(lowerAscii(fileName)) != 0;
}

CefRefPtr<CefZipArchive::File> CefZipArchive::GetFile(const std::string& fileName) const {
    auto found = files_.find(lowerAscii(fileName));
    return found == files_.end() ? nullptr : found->second;
}

bool CefZipArchive::RemoveFile(const std::string& fileName) {
    return files_.erase(lowerAscii(fileName)) != 0;
}
