// Bytes loaded as the packaged pages' zip archive, once keeping the first of
// repeated names and once the last, then the entries the shell asks for read
// through their stream readers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "launcher/cef_ui/layer/CefZipArchive.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

void readThrough(const CefZipArchive& archive, const char* name) {
    auto file = archive.GetFile(name);
    if (!file) {
        return;
    }
    auto reader = file->GetStreamReader();
    if (!reader) {
        return;
    }
    unsigned char buffer[512];
    std::size_t total = 0;
    while (std::size_t got = reader->Read(buffer, 1, sizeof buffer)) {
        total += got;
    }
    fuzzing::require(total == file->GetDataSize(), "an entry reads at another size than it has");
    reader->Seek(-1, SEEK_END);
    reader->Read(buffer, 1, 1);
    reader->Seek(0, SEEK_SET);
    reader->Tell();
    reader->Eof();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (bool overwrite : {false, true}) {
        CefZipArchive archive;
        const std::size_t added =
            archive.Load(CefStreamReader::CreateForData(data, size), "", overwrite);
        // Keeping the first of a name adds each held entry once; keeping the
        // last may add a name again.
        if (overwrite ? added < archive.GetFileCount() : added != archive.GetFileCount()) {
            fuzzing::fail("the count of added entries does not match what the archive holds");
        }
        for (const char* name : {"index.html", "launcher/index.html", "a", "A"}) {
            readThrough(archive, name);
        }
    }
    return 0;
}
