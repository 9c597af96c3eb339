#pragma once
// The SHA-1 cache's table key: a path's generic text, kept flat so that the
// table hashes and compares one string instead of a list of components, and
// its conversions to and from the text a cache file line holds. Plain
// functions; any thread may call them.

#include <string>
#include <string_view>

#include "common/src/utils/filesystem/path.h"

namespace vashel {

// Replaces `key` with the path's key, reusing its storage.
void assign_cache_key(const vantor::filesystem::path& file, std::string& key);
std::string cache_key(const vantor::filesystem::path& file);
// The path a key names.
vantor::filesystem::path path_of_cache_key(std::string_view key);

// The key of the path a cache file line names. Native absolute POSIX paths
// are written as themselves ("/home/x"); earlier versions wrote their generic
// form ("///home/x"), which still reads.
std::string cache_key_of_stored_text(std::string_view text);
// As cache_key_of_stored_text(), replacing `key` and reusing its storage.
void assign_cache_key_of_stored_text(std::string_view text, std::string& key);
// The text a cache file line gives the key's path: its native POSIX text when
// that reads back as the same location, otherwise the generic text.
std::string stored_text_of_cache_key(std::string_view key);
// Appends stored_text_of_cache_key(key) to `out`.
void append_stored_text_of_cache_key(std::string_view key, std::string& out);

// Negative, zero or positive as the keys' paths compare in path order
// (vantor::filesystem::path::compare), without building the paths.
int compare_cache_keys(std::string_view a, std::string_view b);
// Appends a text that compares byte by byte (as unsigned bytes) with other
// keys' texts as compare_cache_keys() compares the keys, so that many keys
// are put in path order by plain comparisons: the root and then each
// component, each ended by a mark that sorts below every byte of a name.
void append_cache_key_order_text(std::string_view key, std::string& out);

}  // namespace vashel
