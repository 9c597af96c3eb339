// The operations that base_filesystem builds on its own virtual operations,
// shared by every implementation.

#include <utility>
#include <vector>

#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// Hands p to consume in blocks of at most buffer.size() characters. The view is valid only during
// the call, since the next read reuses the block. A read can fail after some blocks were consumed,
// so on false the caller must discard what it gathered.
bool base_filesystem::read_through(const path& p, std::span<char> buffer,
                                   const std::function<void(std::string_view)>& consume,
                                   std::error_code& ec) {
    file_handle handle = open_file(p, "rb", ec);
    if (!handle) {
        return false;
    }
    std::string block;
    bool readAll = false;
    while (read_file(handle, block, buffer.size(), ec)) {
        if (block.empty()) {
            // Only the empty block at the end of the file counts as success; a failed read leaves
            // the loop with readAll still false.
            readAll = true;
            break;
        }
        consume(block);
    }
    // A separate error code keeps the close from replacing the error of a failed read.
    std::error_code closeError;
    close_file(handle, closeError);
    return readAll;
}
namespace {

constexpr std::size_t copy_chunk_bytes = 32768;
// A cycle of links must end canonical(); no real tree needs more.
constexpr int max_followed_links = 40;

// Appends the component through the iterator constructor, which stores it without parsing.
path withComponent(const path& base, const std::string& component) {
    const path::component_list single{component};
    return path(base, path(single.begin(), single.end(), std::string()));
}

path rootOnly(const path& p) {
    return path(p.components().begin(), p.components().begin(), p.root());
}

}  // namespace

// Copies in chunks: when reads fill the buffer, 70000 bytes travel as 32768, 32768 and 4464, and
// the empty read after them ends the loop.
bool base_filesystem::copy_file(const path& from, const path& to, bool, std::error_code& ec) {
    std::error_code scratch;
    file_handle source = open_file(from, "rb", ec);
    if (source == nullptr) {
        return false;
    }
    atomic_file target(*this, to);
    if (!target.open(ec)) {
        close_file(source, scratch);
        return false;
    }
    std::string buffer;
    while (read_file(source, buffer, copy_chunk_bytes, ec) && !buffer.empty()) {
        if (!target.write(buffer, ec)) {
            break;
        }
    }
    close_file(source, scratch);
    // The loop also ends on a failed read or write; ec tells that from the end of the file, and
    // commit is then not called.
    return !ec && target.commit(ec);
}

namespace {

// Climbs to the nearest existing folder and creates the missing ones on the way back, outermost
// first. With /a present, /a/b/c climbs to /a, then creates /a/b and /a/b/c.
bool createChain(base_filesystem& fs, const path& p, std::error_code& ec) {
    file_status st = fs.status(p, ec);
    // A status call may report a missing entry as an error; here that is the case to handle, not a
    // failure.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return false;
    }
    if (st.type == file_type::directory) {
        ec.clear();
        return true;
    }
    if (!is_missing(st.type)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // The root itself is missing, so there is no parent left to create. Without this stop the
    // recursion would go on with empty paths.
    if (p.components().empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    if (!createChain(fs, p.parent_path(), ec)) {
        return false;
    }
    return fs.create_directory(p, ec);
}

}  // namespace

// The path is made absolute and its dots are resolved as text before the walk, so for "a/../b"
// only b is created and a is not looked at.
bool base_filesystem::create_directories(const path& p, std::error_code& ec) {
    path normal;
    if (p.is_absolute()) {
        // A folder root is a folder that may need creating too.
        normal = p.with_native_root().lexically_normal();
    } else {
        path current = current_path(ec);
        if (ec) {
            return false;
        }
        normal = (current / p).lexically_normal();
    }
    return createChain(*this, normal, ec);
}

namespace {

// Removes what symlink_status found at p, unless that is a directory.
bool removeEntry(base_filesystem& fs, const path& p, file_status st, std::error_code& ec) {
    // A missing entry counts as already removed.
    if (is_missing(st.type)) {
        ec.clear();
        return true;
    }
    return fs.remove_file(p, ec);
}

}  // namespace

bool base_filesystem::remove(const path& p, std::error_code& ec) {
    file_status st = symlink_status(p, ec);
    return !ec && removeEntry(*this, p, st, ec);
}

// Recurses together with remove_directory_tree. The type comes from symlink_status, so a link to a
// folder is removed as a single entry and the contents of its target stay.
bool base_filesystem::remove_all(const path& p, std::error_code& ec) {
    file_status st = symlink_status(p, ec);
    if (ec) {
        return false;
    }
    if (st.type == file_type::directory) {
        return remove_directory_tree(p, ec);
    }
    return removeEntry(*this, p, st, ec);
}

bool base_filesystem::remove_directory_tree(const path& p, std::error_code& ec) {
    std::unique_ptr<base_directory> listing = directory_iterator(p, ec);
    if (listing == nullptr) {
        return false;
    }
    bool result = true;
    std::error_code listingError;
    std::string name;
    while (listing->next(listingError, name)) {
        std::error_code childError;
        // A child that cannot be removed does not stop the loop; the others are still tried, and
        // ec keeps the first error.
        if (!remove_all(p / name, childError)) {
            result = false;
            if (!ec) {
                ec = childError;
            }
        }
    }
    if (listingError) {
        if (!ec) {
            ec = listingError;
        }
        return false;
    }
    // The listing is released before its folder is removed, because an open handle on a folder can
    // hinder its removal on Windows.
    listing.reset();
    return remove_emptied_directory(p, result, ec);
}

// Tries the removal even after a child failed. An earlier error in ec is kept, and the result is
// true only if the contents and the folder are both gone.
bool base_filesystem::remove_emptied_directory(const path& p, bool contentsRemoved,
                                               std::error_code& ec) {
    std::error_code scratch;
    if (!remove_directory(p, scratch)) {
        if (!ec) {
            ec = scratch;
        }
        return false;
    }
    return contentsRemoved;
}

path base_filesystem::absolute(const path& p, const path& base, std::error_code& ec) {
    if (p.is_absolute()) {
        return p;
    }
    return absolute(base, ec) / p;
}

// Walks the path from its root, one component at a time. At a link it puts the target in place of
// the link and starts again. With /a/link/b and a link to "../c", work becomes /a/../c/b, and the
// second walk ends at /c/b.
path base_filesystem::canonical(const path& p, std::error_code& ec) {
    current_path(ec);
    if (ec) {
        return path();
    }
    // A folder root is walked like any folder: it may be a link, and ".."
    // may leave it.
    path work = p.is_absolute() ? p.with_native_root() : absolute(p, ec);
    if (ec) {
        return path();
    }
    std::error_code scratch;
    file_status st = status(work, scratch);
    if (st.type == file_type::not_found) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return path();
    }
    if (scratch) {
        ec = scratch;
        return path();
    }

    int linksFollowed = 0;
    for (;;) {
        path result = rootOnly(work);
        const path::component_list& components = work.components();
        bool restarted = false;
        for (std::size_t i = 0; i < components.size() && !restarted; ++i) {
            const std::string& component = components[i];
            if (component == ".") {
                continue;
            }
            if (component == "..") {
                // The links in result are already resolved, so its parent by text is the real
                // parent. At the bare root ".." does nothing, since parent_path() would drop the
                // root too.
                if (!result.components().empty()) {
                    result = result.parent_path();
                }
                continue;
            }
            result = withComponent(result, component);
            st = symlink_status(result, ec);
            if (ec) {
                return path();
            }
            if (st.type != file_type::symlink) {
                continue;
            }
            // The count runs on across restarts: 40 links are followed and the 41st is an error.
            if (++linksFollowed > max_followed_links) {
                ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
                return path();
            }
            path target = read_symlink(result, ec);
            if (ec) {
                return path();
            }
            // A relative target starts from the folder that holds the link.
            result = result.parent_path();
            path next = target.is_absolute() ? target : result / target;
            // The rest must be copied before work is assigned, because components refers into
            // work.
            path rest(components.begin() + static_cast<std::ptrdiff_t>(i) + 1, components.end(),
                      std::string());
            work = next / rest;
            restarted = true;
        }
        if (!restarted) {
            ec.clear();
            return result;
        }
    }
}

// Splits p into the longest existing head and a missing tail, and lets canonical() resolve the
// head alone. With only /data present, /data/new/x gives the canonical form of /data followed by
// new/x. If a status or the head cannot be determined, the result is an empty path.
path base_filesystem::weakly_canonical(const path& p, std::error_code&) {
    path head = p;
    std::vector<std::string> tail;
    while (!head.empty()) {
        std::error_code scratch;
        file_status st = status(head, scratch);
        if (st.type == file_type::status_error) {
            return path();
        }
        if (st.type != file_type::not_found) {
            break;
        }
        if (!head.components().empty()) {
            tail.insert(tail.begin(), head.filename());
        }
        head = head.parent_path();
    }
    path tailPath;
    bool hasDots = false;
    for (const std::string& component : tail) {
        hasDots = hasDots || component == "." || component == "..";
        tailPath /= path(component);
    }
    // No part of p was found, so it can only be tidied as text.
    if (head.empty()) {
        return p.lexically_normal();
    }
    std::error_code scratch;
    path canonicalHead = canonical(head, scratch);
    if (scratch) {
        return path();
    }
    if (tail.empty()) {
        return canonicalHead;
    }
    path joined = canonicalHead / tailPath;
    // Only the tail can bring dots in, because canonical() leaves none in the head.
    return hasDots ? joined.lexically_normal() : joined;
}

}  // namespace vantor::filesystem
