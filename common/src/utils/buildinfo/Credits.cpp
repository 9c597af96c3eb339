/*
 * Turns the built-in notice tables into JSON texts and merges them into one process-wide list.
 * listJson writes each table once into a cached text, and addJson parses such a text back and
 * appends what is new. Built-in and added notices thus share one path and one duplicate rule.
 */
#include "common/src/utils/buildinfo/Credits.h"

#include "common/src/reflection/Json.h"
#include "common/src/utils/buildinfo/BuiltinNotices.h"
#include "common/src/utils/processstores/ProcessStores.h"

#include <set>
#include <utility>

namespace {

std::string listJson(const std::vector<buildinfo::BuiltinNotice>& notices) {
    Credits list;
    for (const buildinfo::BuiltinNotice& notice : notices) {
        // The leading empty braces initialise the ReflectedStruct base, which comes before the
        // members in aggregate initialisation.
        list.libraries.push_back({{}, notice.name, notice.version, notice.url, notice.license});
    }
    return reflection::writeJsonText(reflection::toJson(list));
}

}  // namespace

Credits& Credits::instance() {
    // Never destroyed: error reports made while the process ends may still read it.
    static Credits* const list = [] {
        // A reset assigns into the same object, so references from instance() stay valid while
        // entries merged later are dropped.
        process_stores::registerReset([] { *list = addCoreLibraries(); });
        return new Credits(addCoreLibraries());
    }();
    return *list;
}

Credits Credits::addCoreLibraries() {
    Credits list;
    // The common list goes first, so its entry is kept when the network list repeats a name and
    // version.
    list.addJson(buildinfo::commonLibrariesJson());
    list.addJson(buildinfo::networkLibrariesJson());
    return list;
}

void Credits::addJson(std::string_view json) {
    // The errors are not looked at: a notices text is never worth a report.
    reflection::ErrorContext ignored(std::string("Ignored"));
    Credits read;
    reflection::readJsonText(read, json, ignored);
    std::set<std::pair<std::string, std::string>> listed;
    for (const CreditsLibrary& entry : libraries) {
        listed.emplace(entry.name, entry.version);
    }
    for (CreditsLibrary& entry : read.libraries) {
        // The set also grows here, so repeats within the text are dropped too: versions 1.0, 1.0
        // and 1.1 of one name add two entries. It holds copies, so moving the entry afterwards
        // does not disturb it.
        if (listed.emplace(entry.name, entry.version).second) {
            libraries.push_back(std::move(entry));
        }
    }
}

void addCredits(std::string_view json) {
    Credits::instance().addJson(json);
}

namespace buildinfo {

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
