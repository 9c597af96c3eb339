#include "common/src/vashel/Sha1Cacher.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/FileDigest.h"

namespace {

constexpr std::string_view kSeparator = " /#// ";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// path " /#// " sha1 " " time, nothing after the time.
bool parseLine(std::string_view line, std::string& pathText, Sha1Cacher::Entry& entry) {
    const std::size_t separator = line.find(kSeparator);
    if (separator == std::string_view::npos) {
        return false;
    }
    pathText = std::string(line.substr(0, separator));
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
    entry.sha1 = std::string(rest.substr(sha1Start, at - sha1Start));
    while (at < rest.size() && isBlank(rest[at])) {
        ++at;
    }
    if (at < rest.size() && rest[at] == '+') {
        ++at;
    }
    const char* begin = rest.data() + at;
    const char* end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(begin, end, entry.lastWriteTime);
    return error == std::errc() && stop == end && begin != end;
}

// A text whose byte order is the path order, so that sorting compares flat
// texts instead of paths component by component: the root and each
// component end in two zero bytes, and a zero byte inside them is written as
// zero and one, so a part that ends sorts before one that goes on.
std::string orderKey(const vantor::filesystem::path& file) {
    std::string key;
    auto add = [&key](const std::string& part) {
        for (const char c : part) {
            key += c;
            if (c == '\0') {
                key += '\1';
            }
        }
        key.append(2, '\0');
    };
    add(file.root());
    for (const std::string& component : file.components()) {
        add(component);
    }
    return key;
}

// Native absolute POSIX paths are written as themselves ("/home/x"); earlier
// versions wrote their generic form ("///home/x"), which still reads. Any
// other path, and one whose POSIX text would read back as another location
// (a first folder that looks like a drive), keeps the generic form.
std::string storedForm(const vantor::filesystem::path& file) {
    if (file.root() == "/" && !file.components().empty()) {
        std::string text = file.posix_string();
        const vantor::filesystem::path readBack(text);
        if (readBack.has_folder_root() && readBack.with_native_root() == file) {
            return text;
        }
    }
    return file.generic_string();
}

vantor::filesystem::path readStoredForm(const std::string& text) {
    vantor::filesystem::path file(text);
    return file.has_folder_root() ? file.with_native_root() : file;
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
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        std::string pathText;
        Entry entry;
        if (!parseLine(line, pathText, entry)) {
            table_.clear();
            LOG_BREADCRUMB(Error, file) << "Error reading cached SHA-1: " << line;
            REPORT_EVENT(Error) << "Failed to read sha1 line";
            return;
        }
        table_[readStoredForm(pathText)] = std::move(entry);
    }
    changed_ = false;
}

std::string Sha1Cacher::get(const vantor::filesystem::path& file) {
    std::error_code ec;
    const std::int64_t time = fs_.last_write_time(file, ec).time_since_epoch().count();
    return get(file, ec ? std::nullopt : std::optional<std::int64_t>(time));
}

std::string Sha1Cacher::get(const vantor::filesystem::path& file,
                            std::optional<std::int64_t> lastWriteTime) {
    if (lastWriteTime) {
        if (std::optional<std::string> sha1 = current(file, *lastWriteTime)) {
            return std::move(*sha1);
        }
    }
    const auto sha1 = vashel::sha1_of_file(fs_, file);
    const std::lock_guard<std::shared_mutex> guard(lock_);
    if (!sha1) {
        // A file that cannot be read has no digest; forget what it had.
        changed_ = table_.erase(file) > 0 || changed_;
        return {};
    }
    if (!lastWriteTime) {
        // Without a time the digest could never be checked for staleness.
        changed_ = table_.erase(file) > 0 || changed_;
    } else {
        table_[file] = Entry{*sha1, *lastWriteTime};
        changed_ = true;
    }
    return *sha1;
}

std::optional<std::string> Sha1Cacher::current(const vantor::filesystem::path& file,
                                               std::int64_t lastWriteTime) const {
    const std::shared_lock<std::shared_mutex> guard(lock_);
    const auto found = table_.find(file);
    if (found == table_.end() || found->second.lastWriteTime != lastWriteTime) {
        return std::nullopt;
    }
    return found->second.sha1;
}

void Sha1Cacher::save() {
    const std::lock_guard<std::shared_mutex> guard(lock_);
    if (!changed_) {
        return;
    }
    std::vector<std::pair<std::string, const decltype(table_)::value_type*>> ordered;
    ordered.reserve(table_.size());
    for (const auto& item : table_) {
        ordered.emplace_back(orderKey(item.first), &item);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [key, item] : ordered) {
        const auto& [file, entry] = *item;
        text += storedForm(file);
        text += kSeparator;
        text += entry.sha1;
        text += ' ';
        text += std::to_string(entry.lastWriteTime);
        text += '\n';
    }
    std::error_code ec;
    if (!fs_.write_file_atomic(cachePath_, text, ec,
                               {.temporary_suffix = "_tmp", .text_mode = true})) {
        return;
    }
    changed_ = false;
}

Sha1Cacher::Table Sha1Cacher::snapshot() const {
    const std::lock_guard<std::shared_mutex> guard(lock_);
    return Table(table_.begin(), table_.end());
}
