#pragma once
// Puts a verified file into a component folder: the new content is written
// beside its place, checked, given its permission and renamed over the old
// file, so that a failure at any point leaves the old file as it was. Any
// thread; one call per destination at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/filesystem/base_filesystem.h"

namespace vashel {

// What a placed file must be; an empty sha1 or no size is not checked.
struct ExpectedContent {
    std::optional<std::uint64_t> size;
    std::string sha1;
    bool executable = false;
};

class Sha1;

// Whether content of that size and digest is the expected one; error says how
// it differs, naming the content as what.
bool matches_expected(const ExpectedContent& expected, std::uint64_t size, Sha1& digest,
                      const char* what, std::string& error);

// Gives the finished file its permission and commits it over its target;
// on failure the target is untouched and error says why.
bool commit_into_place(vantor::filesystem::base_filesystem& fs,
                       vantor::filesystem::atomic_file& file, bool executable, std::string& error);

// Copies the staged file into place when its content is the expected one.
bool place_staged_file(vantor::filesystem::base_filesystem& fs,
                       const vantor::filesystem::path& staged,
                       const vantor::filesystem::path& destination, const ExpectedContent& expected,
                       std::string& error);

}  // namespace vashel
