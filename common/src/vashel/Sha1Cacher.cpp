/*
 * Keeps file digests between runs, so that a file is hashed again only when its last-write time
 * differs from the stored one. Construction loads the cache file into the table and destruction
 * saves it if something changed. In between, get() looks the path's key up, hashes the file on a
 * miss and records the outcome through rememberLocked(). Lookups share the lock and changes hold
 * it alone, while get() hashes with no lock held.
 */
#include "common/src/vashel/Sha1Cacher.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/FileDigest.h"
#include "common/src/vashel/Sha1CacheKey.h"

namespace {

constexpr std::string_view kSeparator = " /#// ";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// path " /#// " sha1 " " time, nothing after the time.
struct ParsedLine {
    std::string_view pathText;
    std::string_view sha1;
    std::int64_t lastWriteTime = 0;
};

// "/home/x /#// ab12 -5" gives the path "/home/x", the sha1 "ab12" and the time -5. The path runs
// up to the first separator.
bool parseLine(std::string_view line, ParsedLine& entry) {
    const std::size_t separator = line.find(kSeparator);
    if (separator == std::string_view::npos) {
        return false;
    }
    entry.pathText = line.substr(0, separator);
    std::string_view rest = line.substr(separator + kSeparator.size());
    std::size_t at = 0;
    while (at < rest.size() && isBlank(rest[at])) {
        ++at;
    }
    const std::size_t sha1Start = at;
    while (at < rest.size() && !isBlank(rest[at])) {
        ++at;
    }
    if (at == sha1Start) {
        return false;
    }
    entry.sha1 = rest.substr(sha1Start, at - sha1Start);
    while (at < rest.size() && isBlank(rest[at])) {
        ++at;
    }
    // from_chars() accepts a leading '-' but not a '+', so the plus is stepped over here.
    if (at < rest.size() && rest[at] == '+') {
        ++at;
    }
    const char* begin = rest.data() + at;
    const char* end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(begin, end, entry.lastWriteTime);
    // The number must fit and reach the end of the line: "12x", a trailing blank and an
    // overflowing time are all refused.
    return error == std::errc() && stop == end && begin != end;
}

}  // namespace

Sha1Cacher::Sha1Cacher(vantor::filesystem::base_filesystem& fs, vantor::filesystem::path cachePath)
    : fs_(fs), cachePath_(std::move(cachePath)) {
    load();
}

Sha1Cacher::~Sha1Cacher() {
    save();
}

void Sha1Cacher::load() {
    std::error_code ec;
    const std::uint64_t size = fs_.file_size(cachePath_, ec);
    // Without a readable cache file the table simply stays empty and digests are computed as they
    // are asked for.
    if (ec) {
        return;
    }
    vantor::filesystem::file_handle handle = fs_.open_file(cachePath_, "r", ec);
    if (!handle) {
        return;
    }
    std::string text;
    const bool read = fs_.read_file(handle, text, static_cast<std::size_t>(size), ec);
    std::error_code closeError;
    fs_.close_file(handle, closeError);
    if (!read) {
        return;
    }
    // One more than the line breaks, as the last line may lack one.
    table_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string key;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ParsedLine entry;
        if (!parseLine(line, entry)) {
            // One bad line, even an empty one, drops the entries loaded before it, so a damaged
            // file is not used in part.
            table_.clear();
            LOG_BREADCRUMB(Error, file) << "Error reading cached SHA-1: " << line;
            REPORT_EVENT(Error) << "Failed to read sha1 line";
            return;
        }
        vashel::assign_cache_key_of_stored_text(entry.pathText, key);
        table_.assign(key, entry.sha1, entry.lastWriteTime);
    }
    changed_ = false;
}

std::string Sha1Cacher::get(const vantor::filesystem::path& file) {
    std::error_code ec;
    // The time is taken before the file is hashed. If a write in between changes it, the stored
    // time no longer matches and the next get() hashes again.
    const std::int64_t time = fs_.last_write_time(file, ec).time_since_epoch().count();
    return get(file, ec ? std::nullopt : std::optional<std::int64_t>(time));
}

std::string Sha1Cacher::get(const vantor::filesystem::path& file,
                            std::optional<std::int64_t> lastWriteTime) {
    std::string key = vashel::cache_key(file);
    if (lastWriteTime) {
        if (std::optional<std::string> sha1 = currentByKey(key, *lastWriteTime)) {
            return std::move(*sha1);
        }
    }
    // Hashing happens before the lock is taken, so a large file does not hold up other threads.
    // Two threads missing on the same file may both hash it; the last to lock sets the entry.
    Computed computed{std::move(key), vashel::sha1_of_file(fs_, file), lastWriteTime};
    // Copied out before computed is moved away; a file without a digest yields an empty string.
    std::string sha1 = computed.sha1.value_or(std::string());
    const std::lock_guard<std::shared_mutex> guard(lock_);
    rememberLocked(std::move(computed));
    return sha1;
}

void Sha1Cacher::remember(std::vector<Computed>& computed) {
    {
        // One lock covers the whole batch instead of one per file.
        const std::lock_guard<std::shared_mutex> guard(lock_);
        for (Computed& each : computed) {
            rememberLocked(std::move(each));
        }
    }
    computed.clear();
}

// The caller must hold lock_ exclusively, as both the table and changed_ are written.
void Sha1Cacher::rememberLocked(Computed computed) {
    // A file that cannot be read has no digest, and one without a time could
    // never be checked for staleness: either forgets what the file had.
    if (!computed.sha1 || !computed.lastWriteTime) {
        if (table_.erase(computed.key)) {
            changed_ = true;
        }
        return;
    }
    table_.assign(computed.key, *computed.sha1, *computed.lastWriteTime);
    changed_ = true;
}

std::optional<std::string> Sha1Cacher::current(const vantor::filesystem::path& file,
                                               std::int64_t lastWriteTime) const {
    return currentByKey(vashel::cache_key(file), lastWriteTime);
}

std::optional<std::string> Sha1Cacher::currentByKey(std::string_view key,
                                                    std::int64_t lastWriteTime) const {
    const std::shared_lock<std::shared_mutex> guard(lock_);
    const vashel::Sha1CacheTable::Value* found = table_.find(key);
    if (found == nullptr || found->lastWriteTime != lastWriteTime) {
        return std::nullopt;
    }
    // The copy is made while the lock is still held, so the result does not depend on the table's
    // storage.
    return std::string(found->sha1);
}

void Sha1Cacher::currentViews(std::span<Lookup> lookups) const {
    constexpr std::size_t kGroup = 32;
    std::string_view keys[kGroup];
    const vashel::Sha1CacheTable::Value* values[kGroup];
    // Held across all groups: values points into the table's entries, which an assign() could
    // move.
    const std::shared_lock<std::shared_mutex> guard(lock_);
    for (std::size_t first = 0; first < lookups.size(); first += kGroup) {
        const std::size_t n = std::min(kGroup, lookups.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            keys[i] = lookups[first + i].key;
        }
        table_.findMany(std::span(keys, n), std::span(values, n));
        for (std::size_t i = 0; i < n; ++i) {
            Lookup& lookup = lookups[first + i];
            const vashel::Sha1CacheTable::Value* found = values[i];
            if (found != nullptr && found->lastWriteTime == lookup.lastWriteTime) {
                // The bytes behind found->sha1 stay in place through later assigns and erases;
                // clear() frees them.
                lookup.sha1 = found->sha1;
            } else {
                lookup.sha1.reset();
            }
        }
    }
}

void Sha1Cacher::save() {
    // Exclusive although the table is only read: no change may slip in between writing the file
    // and resetting changed_, or it would not be saved.
    const std::lock_guard<std::shared_mutex> guard(lock_);
    if (!changed_) {
        return;
    }
    // The table is unordered; the file lists it in path order, which the
    // keys' order texts give by plain comparisons.
    struct Line {
        std::size_t orderAt;
        std::size_t orderSize;
        std::string_view key;
        const vashel::Sha1CacheTable::Value* value;
    };
    std::vector<Line> ordered;
    ordered.reserve(table_.size());
    std::string orderText;
    table_.forEach([&](std::string_view key, const vashel::Sha1CacheTable::Value& value) {
        const std::size_t at = orderText.size();
        vashel::append_cache_key_order_text(key, orderText);
        ordered.push_back({at, orderText.size() - at, key, &value});
    });
    const std::string_view orders = orderText;
    // string_view compares chars as unsigned bytes, which is the comparison the order texts are
    // built for.
    std::sort(ordered.begin(), ordered.end(), [orders](const Line& a, const Line& b) {
        return orders.substr(a.orderAt, a.orderSize) < orders.substr(b.orderAt, b.orderSize);
    });
    std::string text;
    // An estimate to avoid regrowth: separator 6, digest 40, space 1, time up to 20 and line break
    // 1 make 68, within the 72 allowed.
    text.reserve(orderText.size() + ordered.size() * 72);
    // The entries are met in path order, at random in memory: each one, and
    // then its texts, are asked for a few lines ahead so that the reads
    // overlap.
    constexpr std::size_t kEntriesAhead = 16;
    constexpr std::size_t kTextsAhead = 8;
    for (std::size_t k = 0; k < ordered.size(); ++k) {
        if (k + kEntriesAhead < ordered.size()) {
            __builtin_prefetch(ordered[k + kEntriesAhead].value);
        }
        if (k + kTextsAhead < ordered.size()) {
            __builtin_prefetch(ordered[k + kTextsAhead].key.data());
            __builtin_prefetch(ordered[k + kTextsAhead].value->sha1.data());
        }
        const Line& line = ordered[k];
        vashel::append_stored_text_of_cache_key(line.key, text);
        text += kSeparator;
        text += line.value->sha1;
        text += ' ';
        // The longest 64-bit time is a sign and 19 digits, 20 characters, so to_chars() has room.
        char digits[24];
        const auto written =
            std::to_chars(std::begin(digits), std::end(digits), line.value->lastWriteTime);
        text.append(digits, written.ptr);
        text += '\n';
    }
    std::error_code ec;
    // After a failed write changed_ stays set, so a later save() tries again.
    if (!fs_.write_file_atomic(cachePath_, text, ec,
                               {.temporary_suffix = "_tmp", .text_mode = true})) {
        return;
    }
    changed_ = false;
}

// Builds paths and copies digests under the lock, so the result stays usable however the table
// changes afterwards.
Sha1Cacher::Table Sha1Cacher::snapshot() const {
    const std::lock_guard<std::shared_mutex> guard(lock_);
    Table table;
    table_.forEach([&](std::string_view key, const vashel::Sha1CacheTable::Value& value) {
        table.emplace(vashel::path_of_cache_key(key),
                      Entry{std::string(value.sha1), value.lastWriteTime});
    });
    return table;
}

bool Sha1Cacher::empty() const {
    const std::shared_lock<std::shared_mutex> guard(lock_);
    return table_.size() == 0;
}
