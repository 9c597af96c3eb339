/*
 * Merges library notices into one list and renders it as JSON. The built-in notices are first
 * turned into JSON text, so they enter through the same addJson that takes texts from outside.
 * Parsing and rendering work on local data; the mutex covers only the merge into libraries_ and
 * the copy taken out of it. The first call to instance() puts the common and then the network
 * entries in front.
 */
#include "common/src/utils/buildinfo/Notices.h"

#include "common/src/utils/buildinfo/BuiltinNotices.h"

#include <json/json.h>

#include <memory>
#include <set>
#include <utility>

namespace buildinfo {
namespace {

// An absent key reads as null through the const operator[], so a missing or non-text member
// becomes an empty string and the entry is still kept.
std::string memberText(const Json::Value& entry, const char* key) {
    const Json::Value& value = entry[key];
    return value.isString() ? value.asString() : std::string();
}

std::string toJsonText(const std::vector<NoticeEntry>& entries) {
    Json::Value root(Json::objectValue);
    Json::Value& libraries = root["libraries"] = Json::Value(Json::arrayValue);
    for (const NoticeEntry& entry : entries) {
        Json::Value item(Json::objectValue);
        item["name"] = entry.name;
        item["version"] = entry.version;
        item["url"] = entry.url;
        item["license"] = entry.license;
        libraries.append(item);
    }
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, root);
}

std::string listJson(const std::vector<BuiltinNotice>& notices) {
    std::vector<NoticeEntry> entries;
    for (const BuiltinNotice& notice : notices) {
        entries.push_back({notice.name, notice.version, notice.url, notice.license});
    }
    return toJsonText(entries);
}

}  // namespace

NoticeList& NoticeList::instance() {
    // Made once, even when threads race for the first call, and never deleted, so it stays usable
    // while other static objects are destroyed at exit.
    static NoticeList* const list = [] {
        auto* made = new NoticeList;
        made->addJson(commonLibrariesJson());
        made->addJson(networkLibrariesJson());
        return made;
    }();
    return *list;
}

void NoticeList::addJson(std::string_view json) {
    Json::CharReaderBuilder builder;
    // A text that repeats a key within one object fails to parse and so adds nothing.
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (json.empty() || !reader->parse(json.data(), json.data() + json.size(), &root, &errors) ||
        !root.isObject() || !root["libraries"].isArray()) {
        return;
    }
    std::lock_guard guard(mutex_);
    std::set<std::pair<std::string, std::string>> listed;
    for (const NoticeEntry& entry : libraries_) {
        listed.emplace(entry.name, entry.version);
    }
    for (const Json::Value& item : root["libraries"]) {
        if (!item.isObject()) {
            continue;
        }
        NoticeEntry entry{memberText(item, "name"), memberText(item, "version"),
                          memberText(item, "url"), memberText(item, "license")};
        // The set holds copies, so entry can be moved afterwards. With ("zlib", "1.2") listed,
        // another "1.2" is dropped even if its licence differs, while "1.3" is appended; repeats
        // within one text are caught too.
        if (listed.emplace(entry.name, entry.version).second) {
            libraries_.push_back(std::move(entry));
        }
    }
}

std::vector<NoticeEntry> NoticeList::libraries() const {
    std::lock_guard guard(mutex_);
    return libraries_;
}

std::string NoticeList::toJson() const {
    return toJsonText(libraries());
}

void addCredits(std::string_view json) {
    NoticeList::instance().addJson(json);
}

const std::string& commonLibrariesJson() {
    static const std::string text = listJson(builtinCommonNotices());
    return text;
}

const std::string& networkLibrariesJson() {
    static const std::string text = listJson(builtinNetworkNotices());
    return text;
}

const std::string& launcherLibrariesJson() {
    static const std::string text = listJson(builtinLauncherNotices());
    return text;
}

}  // namespace buildinfo
