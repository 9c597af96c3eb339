#include "common/src/vashel/ReleasePlan.h"

#include <iostream>

namespace vashel {

using vantor::filesystem::path;

namespace {

void addAncestors(release& tree, const path& p) {
    path current = p.parent_path();
    while (!current.empty()) {
        tree.directories.insert(current);
        if (current.components().empty()) {
            break;
        }
        current = current.parent_path();
    }
}

void addFile(release& tree, const path& filePath, const ManifestFile& file) {
    const auto raw = file.downloads.find("raw");
    if (raw == file.downloads.end()) {
        std::cerr << "File " << filePath << " has no raw download entry.\n" << std::flush;
        tree.valid = false;
        return;
    }
    bool anySource = false;
    for (const auto& [kindKey, download] : file.downloads) {
        if (download.url.empty()) {
            std::cerr << "ignoring " << kindKey << " source of " << filePath
                      << " without an URL...\n"
                      << std::flush;
            continue;
        }
        tree.downloads[raw->second.sha1].insert(
            download_source{kManifestOrigin, downloadKindFromKey(kindKey), download.sha1,
                            download.url, download.size});
        anySource = true;
    }
    if (!anySource) {
        std::cerr << "file " << filePath << ", has no downloads... it's pure bad.\n" << std::flush;
        tree.valid = false;
        return;
    }
    addAncestors(tree, filePath);
    tree.files[filePath] = file_entry{raw->second.sha1, file.executable, raw->second.size};
}

}  // namespace

const std::vector<ManifestEntry>* product::releases(const std::string& component) const {
    if (!manifest) {
        return nullptr;
    }
    const auto found = manifest->find(component);
    return found == manifest->end() ? nullptr : &found->second;
}

bool is_contained_relative_path(const path& p) {
    if (!p.root().empty() || p.components().empty()) {
        return false;
    }
    for (const std::string& component : p.components()) {
        if (component == ".." || component.find_first_of("\\:") != std::string::npos) {
            return false;
        }
    }
    return true;
}

product parse_product(std::string_view text) {
    if (text.empty()) {
        return product{};
    }
    return product{read_product_manifest(text)};
}

release parse_release(std::string_view text, FolderMembership folder) {
    const auto manifest = read_release_manifest(text);
    if (!manifest) {
        release invalid;
        invalid.valid = false;
        return invalid;
    }
    return plan_sync(manifest->files, folder);
}

release plan_sync(const std::map<std::string, ManifestFile>& files, FolderMembership folder) {
    release tree;
    PathSet seen;
    for (const auto& [key, file] : files) {
        const path entryPath = path::parseComponents(key);
        if (!is_contained_relative_path(entryPath)) {
            // Installing it would write outside the component folder.
            std::cerr << "refusing path " << entryPath << " outside the component folder\n"
                      << std::flush;
            tree.valid = false;
            continue;
        }
        if (!seen.insert(entryPath).second) {
            std::cerr << "we already have this path... " << entryPath << "\n" << std::flush;
            tree.valid = false;
            continue;
        }
        switch (file.type) {
            case SourceType::File:
                addFile(tree, entryPath, file);
                break;
            case SourceType::Directory:
                tree.directories.insert(entryPath);
                addAncestors(tree, entryPath);
                break;
            case SourceType::Link: {
                if (!file.target || file.target->empty()) {
                    std::cerr << "symlink " << entryPath << " target is empty...\n" << std::flush;
                    tree.valid = false;
                    break;
                }
                const path target = path::parseComponents(*file.target);
                if (!is_contained_relative_path(target)) {
                    std::cerr << "refusing symlink " << entryPath << " to " << target
                              << " outside the component folder\n"
                              << std::flush;
                    tree.valid = false;
                    break;
                }
                addAncestors(tree, entryPath);
                tree.links[entryPath] = target;
                break;
            }
            default:
                tree.valid = false;
                break;
        }
    }
    if (folder == FolderMembership::Included && tree.valid) {
        tree.directories.insert(path());
    }
    return tree;
}

}  // namespace vashel
