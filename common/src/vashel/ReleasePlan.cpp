/*
 * Builds the target tree of a release from its manifest and refuses entries that could land
 * outside the component folder or install differently elsewhere. plan_sync checks each key by
 * itself, sorts it into files, directories or links, and then runs checks across the whole tree.
 * Problems clear the tree's valid flag and planning goes on, so one run reports as many as it can.
 * A refused tree may still hold the entries that passed, so callers must look at the flag before
 * using it.
 */
#include "common/src/vashel/ReleasePlan.h"

#include <iostream>
#include <optional>
#include <sstream>

#include "common/src/vashel/PortableNames.h"
#include "common/src/vashel/Sha1.h"

namespace vashel {

using vantor::filesystem::path;

namespace {

// For "a/b/c" this adds "a/b" and "a". The later checks for links and for files that are also
// folders look parents up in directories, so each accepted entry has to pass through here.
void addAncestors(release& tree, const path& p) {
    path current = p.parent_path();
    while (!current.empty()) {
        tree.directories.insert(current);
        // A path can have no components left and still not be empty, when it has a root; without
        // this stop the loop could keep asking for the parent of a root.
        if (current.components().empty()) {
            break;
        }
        current = current.parent_path();
    }
}

bool hasControlCharacter(std::string_view text) {
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and every
    // UTF-8 name would seem to hold control characters.
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// The text with control characters spelt out, so that a hostile key cannot
// cut or garble the message that reports it.
std::string printable(std::string_view text) {
    std::ostringstream out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            static constexpr char kDigits[] = "0123456789abcdef";
            // A newline, 0x0A, comes out as the four characters \x0a: the high half selects 0, the
            // low half a.
            out << "\\x" << kDigits[c >> 4] << kDigits[c & 0xF];
        } else {
            out << static_cast<char>(c);
        }
    }
    return out.str();
}

// A digest names the staged file, so only a real digest may become one.
std::optional<std::string> checkedDigest(const path& filePath, const std::string& kindKey,
                                         const std::string& sha1) {
    std::optional<std::string> digest = normalized_sha1(sha1);
    if (!digest) {
        std::cerr << "File " << filePath << " has an invalid SHA-1 '" << printable(sha1)
                  << "' in its " << printable(kindKey) << " download\n"
                  << std::flush;
    }
    return digest;
}

// Everything is checked before the tree is touched, so a refused file leaves no entry, source or
// parent folder behind. The raw download is required because its digest and size describe the file
// as installed; the other kinds are further ways to obtain the same content.
void addFile(release& tree, const path& filePath, const ManifestFile& file) {
    const auto raw = file.downloads.find("raw");
    if (raw == file.downloads.end()) {
        std::cerr << "File " << filePath << " has no raw download entry.\n" << std::flush;
        tree.valid = false;
        return;
    }
    const std::optional<std::string> contentSha1 = checkedDigest(filePath, "raw", raw->second.sha1);
    if (!contentSha1) {
        tree.valid = false;
        return;
    }
    std::vector<download_source> sources;
    for (const auto& [kindKey, download] : file.downloads) {
        // Tested before the digest, so a source without an address is skipped and its bad digest
        // does not refuse the file. A raw entry without an address can still identify the content
        // while another kind supplies it.
        if (download.url.empty()) {
            std::cerr << "ignoring " << kindKey << " source of " << filePath
                      << " without an URL...\n"
                      << std::flush;
            continue;
        }
        const std::optional<std::string> downloadSha1 =
            checkedDigest(filePath, kindKey, download.sha1);
        if (!downloadSha1) {
            tree.valid = false;
            return;
        }
        sources.push_back(download_source{kManifestOrigin, downloadKindFromKey(kindKey),
                                          *downloadSha1, download.url, download.size});
    }
    // Reached when each download, the raw one included, lacked an address.
    if (sources.empty()) {
        std::cerr << "file " << filePath << ", has no downloads... it's pure bad.\n" << std::flush;
        tree.valid = false;
        return;
    }
    // Sources are grouped by the digest of the raw content, not by their own. Two paths with equal
    // content therefore share one group, which gathers the sources of both.
    tree.downloads[*contentSha1].insert(sources.begin(), sources.end());
    addAncestors(tree, filePath);
    tree.files[filePath] = file_entry{*contentSha1, file.executable, raw->second.size};
}

// Where a link's target leads, resolved against the link's own folder; nullopt
// when it climbs out of the component folder.
std::optional<path> resolvedLinkTarget(const path& link, const path& target) {
    // A rooted target does not depend on the link's folder and cannot be shown to stay inside the
    // component.
    if (!target.root().empty()) {
        return std::nullopt;
    }
    // For link "bin/lib" and target "../lib/x" the list goes from [bin] to [], [lib], [lib, x].
    // With "../../x" the second ".." meets an empty list and the target is refused, even if later
    // components would lead back in.
    path::component_list resolved = link.parent_path().components();
    for (const std::string& component : target.components()) {
        if (component == "..") {
            if (resolved.empty()) {
                return std::nullopt;
            }
            resolved.pop_back();
        } else if (!component.empty() && component != ".") {
            // A backslash or colon is an ordinary character on some platforms, but Windows would
            // read it as a separator or a drive mark, and the resolution made here would no longer
            // hold.
            if (component.find_first_of("\\:") != std::string::npos) {
                return std::nullopt;
            }
            resolved.push_back(component);
        }
    }
    return path(resolved.begin(), resolved.end(), std::string());
}

// The first link of the tree that the walk of a link's target passes through
// before its end: following it could lead anywhere the resolution did not check.
std::optional<path> linkOnTheWay(const release& tree, const path& link, const path& target) {
    path::component_list walked = link.parent_path().components();
    const auto& components = target.components();
    // The last component is left out, so a link may point at another link. Writing the bound as i
    // + 1 also copes with an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string& component = components[i];
        if (component == "..") {
            // plan_sync has already refused targets that climb too far; the test keeps pop_back
            // off an empty list whatever the caller passes.
            if (!walked.empty()) {
                walked.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            walked.push_back(component);
        }
        const path prefix(walked.begin(), walked.end(), std::string());
        // Example: link "a/b" to "../c/../x", where "c" is a link too. The walk goes [a], [], [c]
        // and stops at "c": on disk the next ".." would lead to the parent of wherever "c" points,
        // not back to the component folder.
        if (!walked.empty() && tree.links.count(prefix)) {
            return prefix;
        }
    }
    return std::nullopt;
}

// The nearest proper ancestor of the path that is a link of the tree.
std::optional<path> linkAbove(const release& tree, const path& p) {
    // Starts at the parent, so a path that is itself a link is not reported as lying below one.
    for (path ancestor = p.parent_path(); !ancestor.components().empty();
         ancestor = ancestor.parent_path()) {
        if (tree.links.count(ancestor)) {
            return ancestor;
        }
    }
    return std::nullopt;
}

// Entries reached through a link would be written wherever the link leads.
void refuseWritesThroughLinks(release& tree) {
    // Looks up the complete set of links, so it gives the right answer only after all entries have
    // been placed.
    auto refuse = [&](const path& p) {
        if (const std::optional<path> link = linkAbove(tree, p)) {
            std::cerr << "refusing path " << p << " below the symlink " << *link << "\n"
                      << std::flush;
            tree.valid = false;
        }
    };
    for (const path& directory : tree.directories) {
        refuse(directory);
    }
    for (const auto& [filePath, entry] : tree.files) {
        refuse(filePath);
    }
    for (const auto& [linkPath, target] : tree.links) {
        refuse(linkPath);
        // A link gets into directories when some entry lies below it. Declaring the same path as
        // both kinds is stopped earlier, as a duplicate.
        if (tree.directories.count(linkPath)) {
            std::cerr << "refusing symlink " << linkPath << " that is also a directory\n"
                      << std::flush;
            tree.valid = false;
        }
        if (const std::optional<path> through = linkOnTheWay(tree, linkPath, target)) {
            std::cerr << "refusing symlink " << linkPath << " to " << target
                      << " through the symlink " << *through << "\n"
                      << std::flush;
            tree.valid = false;
        }
    }
}

// The first component of the path that Windows cannot hold, with the reason.
std::optional<std::string> windowsNameProblem(const path& p) {
    // For "lib/aux.txt" the result reads: the name 'aux.txt' is a device name on Windows.
    for (const std::string& component : p.components()) {
        if (std::optional<std::string> problem = windows_name_problem(component)) {
            return "the name '" + component + "' " + *problem;
        }
    }
    return std::nullopt;
}

}  // namespace

// The pointer leads into this product's own manifest, so it must not outlive the product or a
// change to it. A null result does not tell a missing manifest from an unknown component; empty()
// does.
const std::vector<ManifestEntry>* product::releases(const std::string& component) const {
    if (!manifest) {
        return nullptr;
    }
    const auto found = manifest->find(component);
    return found == manifest->end() ? nullptr : &found->second;
}

bool is_contained_relative_path(const path& p) {
    // A path without components would name the component folder itself, which is no entry.
    if (!p.root().empty() || p.components().empty()) {
        return false;
    }
    for (const std::string& component : p.components()) {
        // Any ".." is refused, even in "a/../b", which would stay inside; entry paths are taken as
        // written and not resolved. Link targets follow the looser rule of
        // is_contained_link_target.
        if (component == ".." || component.find_first_of("\\:") != std::string::npos ||
            hasControlCharacter(component)) {
            return false;
        }
    }
    return true;
}

// Works on the text of the two paths alone. Whether the target passes through another link depends
// on the rest of the tree and is left to linkOnTheWay.
bool is_contained_link_target(const path& link, const path& target) {
    for (const std::string& component : target.components()) {
        if (hasControlCharacter(component)) {
            return false;
        }
    }
    return !target.components().empty() && resolvedLinkTarget(link, target).has_value();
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

// The checks on a key run from the most basic up: control characters first, because later messages
// print the path without escaping it, then containment, then Windows names, then duplicates.
release plan_sync(const std::map<std::string, ManifestFile>& files, FolderMembership folder) {
    release tree;
    PathSet seen;
    for (const auto& [key, file] : files) {
        if (hasControlCharacter(key)) {
            // A NUL would cut the name short where the system takes it.
            std::cerr << "refusing path '" << printable(key) << "' with a control character\n"
                      << std::flush;
            tree.valid = false;
            continue;
        }
        const path entryPath = path::parseComponents(key);
        if (!is_contained_relative_path(entryPath)) {
            // Installing it would write outside the component folder.
            std::cerr << "refusing path " << entryPath << " outside the component folder\n"
                      << std::flush;
            tree.valid = false;
            continue;
        }
        if (const std::optional<std::string> problem = windowsNameProblem(entryPath)) {
            // A release must install the same on every platform.
            std::cerr << "refusing path " << entryPath << ": " << *problem << "\n" << std::flush;
            tree.valid = false;
            continue;
        }
        // The map's keys are unique as text, but different texts may parse to equal paths. The
        // path is recorded before its type is handled, so a second spelling is refused even when
        // the first entry fails below.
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
                // Must precede the messages further down, which print the parsed target unescaped.
                if (hasControlCharacter(*file.target)) {
                    std::cerr << "refusing symlink " << entryPath << " to '"
                              << printable(*file.target) << "' with a control character\n"
                              << std::flush;
                    tree.valid = false;
                    break;
                }
                const path target = path::parseComponents(*file.target);
                if (!is_contained_link_target(entryPath, target)) {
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
            // Covers a type number outside the enumerators, which a caller passing its own records
            // could supply.
            default:
                tree.valid = false;
                break;
        }
    }
    // Both passes need the full tree: a link can come later in key order than an entry it affects.
    refuseWritesThroughLinks(tree);
    refuse_conflicting_paths(tree);
    // The empty path stands for the component folder itself. It is added last, once valid is
    // final, so a refused tree does not get it and the passes above do not see it.
    if (folder == FolderMembership::Included && tree.valid) {
        tree.directories.insert(path());
    }
    return tree;
}

}  // namespace vashel
