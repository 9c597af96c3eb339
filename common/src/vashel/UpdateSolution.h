#pragma once
// The work that brings a component folder from its current tree to a target
// tree: downloads into a staging folder, then file operations in list order.
// Plain values; sync_component runs on the caller's thread.

#include <cstdint>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/path.h"
#include "common/src/vashel/ReleaseTree.h"

namespace product {

enum class FileOperationKind : std::int32_t {
    CopyFile = 0,
    DeleteFile = 1,
    Mklink = 2,
    Mkdir = 3,
    Rmdir = 4,
    SetPermissions = 5,
    Decompress = 6,
};

// Weight of an operation that moves no file content.
inline constexpr std::uint64_t kFixedOperationWeight = 4096;

struct FileOperation {
    FileOperationKind kind = FileOperationKind::CopyFile;
    // The staged file (CopyFile, Decompress) or the link to create (Mklink).
    vantor::filesystem::path source;
    // The path created, changed or removed; for Mklink the link's target.
    vantor::filesystem::path destination;
    bool executable = false;
    // Progress weight: the file's size when content is placed.
    std::uint64_t size = kFixedOperationWeight;
    // For CopyFile and Decompress: the SHA-1 the placed content must have.
    std::string sha1;
};

struct PlannedDownload {
    vashel::DownloadKind kind = vashel::DownloadKind::Raw;
    // Of the content the download provides.
    std::string sha1;
    // Of the bytes fetched (the compressed ones for an LZMA download).
    std::string downloadSha1;
    std::string url;
    std::uint64_t size = 0;
    vantor::filesystem::path stagingPath;
};

}  // namespace product

namespace vashel {

struct update_solution {
    bool valid = true;
    std::vector<::product::FileOperation> operations;
    std::vector<::product::PlannedDownload> downloads;
};

update_solution sync_component(const vantor::filesystem::path& stagingFolder,
                               const release& current, const release& target);

}  // namespace vashel
