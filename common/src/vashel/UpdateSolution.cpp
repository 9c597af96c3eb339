/*
 * Compares two release trees and lists the downloads and file operations that turn the current one
 * into the target. sync_component first sorts the differences into ordered sets, then writes them
 * out in a fixed sequence: deletions, directory removals, directory creations, placed files,
 * links, permission changes. While files are placed, a Planner collects one download per distinct
 * digest, and both lists are returned together. Nothing on disk is touched here, and the
 * operations are meant to be carried out in list order.
 */
#include "common/src/vashel/UpdateSolution.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "common/src/vashel/Sha1.h"

namespace vashel {

using ::product::FileOperation;
using ::product::FileOperationKind;
using vantor::filesystem::path;

namespace {

// Plain path order, in which removals, placements and links are listed.
using OrderedPaths = std::set<path>;

// Puts a/b/c (three components) before a/b (two), so a directory's children are removed before it.
// The final path comparison matters because a set drops elements that compare equal: without it,
// a/b and a/c would count as one.
struct DeeperFirst {
    bool operator()(const path& a, const path& b) const {
        if (a.components().size() != b.components().size()) {
            return a.components().size() > b.components().size();
        }
        return a < b;
    }
};

// The mirror order for creation: a parent comes before its children. Ties fall back to path order
// for the same reason as in DeeperFirst.
struct ShallowerFirst {
    bool operator()(const path& a, const path& b) const {
        if (a.components().size() != b.components().size()) {
            return a.components().size() < b.components().size();
        }
        return a < b;
    }
};

// Plans downloads by content, not by file: two target files with the same digest share one
// download and one staged file. It keeps a reference to the target release, which must outlive it.
class Planner {
public:
    Planner(const path& staging, const release& target) : staging_(staging), target_(target) {}

    // The kind of the content's download, planning it on first use.
    DownloadKind downloadFor(const std::string& sha1) {
        if (const auto known = planned_.find(sha1); known != planned_.end()) {
            return known->second;
        }
        const auto sources = target_.downloads.find(sha1);
        if (sources == target_.downloads.end()) {
            return DownloadKind::Unknown;
        }
        // Only a source from the manifest origin is used, and the first such one wins. Without
        // one, nothing is queued or remembered and the kind stays Unknown.
        const auto source =
            std::find_if(sources->second.begin(), sources->second.end(),
                         [](const download_source& s) { return s.origin == kManifestOrigin; });
        if (source == sources->second.end()) {
            return DownloadKind::Unknown;
        }
        downloads_.push_back(::product::PlannedDownload{
            source->kind, sha1, source->sha1, source->url, source->size, staging_ / sha1});
        planned_.emplace(sha1, source->kind);
        return source->kind;
    }

    // Empties the list but not planned_, so a digest asked for afterwards would not be queued
    // again. Call it once, after the last downloadFor.
    std::vector<::product::PlannedDownload> takeDownloads() { return std::move(downloads_); }

private:
    path staging_;
    const release& target_;
    std::map<std::string, DownloadKind> planned_;
    std::vector<::product::PlannedDownload> downloads_;
};

FileOperation operation(FileOperationKind kind, path destination) {
    FileOperation op;
    op.kind = kind;
    op.destination = std::move(destination);
    return op;
}

}  // namespace

update_solution sync_component(const path& stagingFolder, const release& current,
                               const release& target) {
    update_solution solution;
    if (!current.valid || !target.valid) {
        solution.valid = false;
        return solution;
    }
    // Content digests become staging file names: only real digests may.
    for (const auto& [filePath, entry] : target.files) {
        // One bad digest invalidates the whole plan before any operation is listed. Digests in the
        // current tree are not checked, since they are only compared.
        if (!is_sha1_hex(entry.sha1)) {
            std::cerr << "refusing to plan " << filePath << " with the invalid SHA-1 '"
                      << entry.sha1 << "'\n"
                      << std::flush;
            solution.valid = false;
            return solution;
        }
    }

    OrderedPaths toRemove;
    OrderedPaths toPlace;
    OrderedPaths permissionChanges;
    for (const auto& [filePath, entry] : current.files) {
        const auto wanted = target.files.find(filePath);
        if (wanted == target.files.end()) {
            toRemove.insert(filePath);
        } else if (wanted->second.sha1 != entry.sha1) {
            // Placed over the old file by a rename once the new content is
            // verified, so a failed update keeps the old file.
            toPlace.insert(filePath);
        } else if (wanted->second.executable != entry.executable) {
            // Reached only when the content is unchanged; a file that is placed anew carries its
            // executable flag in its own operation.
            permissionChanges.insert(filePath);
        }
    }
    for (const auto& [filePath, entry] : target.files) {
        if (!current.files.count(filePath)) {
            toPlace.insert(filePath);
        }
    }

    OrderedPaths linksToCreate;
    for (const auto& [linkPath, linkTarget] : current.links) {
        const auto wanted = target.links.find(linkPath);
        if (wanted == target.links.end()) {
            toRemove.insert(linkPath);
        } else if (wanted->second != linkTarget) {
            // A link with a new target is both removed and created; the removal is listed first,
            // so the path is free by then.
            toRemove.insert(linkPath);
            linksToCreate.insert(linkPath);
        }
    }
    for (const auto& [linkPath, linkTarget] : target.links) {
        if (!current.links.count(linkPath)) {
            linksToCreate.insert(linkPath);
        }
    }

    std::set<path, DeeperFirst> directoriesToRemove;
    for (const path& directory : current.directories) {
        if (!target.directories.count(directory)) {
            directoriesToRemove.insert(directory);
        }
    }
    std::set<path, ShallowerFirst> directoriesToCreate;
    for (const path& directory : target.directories) {
        if (!current.directories.count(directory)) {
            directoriesToCreate.insert(directory);
        }
    }

    // The sequence also covers a path that changes its kind. A file that becomes a directory is
    // deleted before the Mkdir, and a directory that becomes a file is removed before the file is
    // placed.
    auto& ops = solution.operations;
    for (const path& p : toRemove) {
        ops.push_back(operation(FileOperationKind::DeleteFile, p));
    }
    for (const path& p : directoriesToRemove) {
        ops.push_back(operation(FileOperationKind::Rmdir, p));
    }
    for (const path& p : directoriesToCreate) {
        ops.push_back(operation(FileOperationKind::Mkdir, p));
    }
    Planner planner(stagingFolder, target);
    for (const path& p : toPlace) {
        const file_entry& entry = target.files.at(p);
        const DownloadKind kind = planner.downloadFor(entry.sha1);
        FileOperation op = operation(kind == DownloadKind::Lzma ? FileOperationKind::Decompress
                                                                : FileOperationKind::CopyFile,
                                     p);
        // This is the same path as the download's stagingPath. Several operations may read one
        // staged file, so it has to last until the final one.
        op.source = stagingFolder / entry.sha1;
        op.executable = entry.executable;
        op.size = entry.size;
        op.sha1 = entry.sha1;
        ops.push_back(std::move(op));
    }
    for (const path& p : linksToCreate) {
        // Mklink turns the usual roles round: the destination is what the link points to, and the
        // source is the link itself.
        FileOperation op = operation(FileOperationKind::Mklink, target.links.at(p));
        op.source = p;
        ops.push_back(std::move(op));
    }
    for (const path& p : permissionChanges) {
        FileOperation op = operation(FileOperationKind::SetPermissions, p);
        op.executable = target.files.at(p).executable;
        ops.push_back(std::move(op));
    }
    solution.downloads = planner.takeDownloads();
    return solution;
}

}  // namespace vashel
