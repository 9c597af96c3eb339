/*
 * Describes a version file as a tree of records: a game version extends a manifest entry with its
 * arguments, libraries, downloads and logging, and the download records build on one another so
 * that hash, size and address are declared once. The same rule record serves argument groups,
 * libraries and the version itself. Optional fields tell a missing key from an empty one. The
 * pre-read hooks for game versions and argument groups are installed by registerModelTypes, which
 * therefore has to run before the first version file is read.
 */
#pragma once
// Records of a Java game version file and of the version manifest's entries.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_java {

struct DownloadInfo : reflection::ReflectedStruct {
    std::string sha1;
    std::uint64_t size = 0;
    std::string url;
};

struct IdentifiedDownload : DownloadInfo {
    std::string id;
};

struct LibraryArtifact : DownloadInfo {
    std::string path;
};

struct AssetIndexInfo : IdentifiedDownload {
    // Stands beside the inherited size, so an asset index carries two sizes; don't use one for the
    // other.
    std::uint64_t totalSize = 0;
};

struct RuleOs : reflection::ReflectedStruct {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> arch;
};

struct Rule : reflection::ReflectedStruct {
    // A newly built rule allows until another action is set.
    RuleAction action = RuleAction::Allow;
    // Always present, unlike its fields: a rule with no os condition has an os whose fields are
    // unset.
    RuleOs os;
    std::map<std::string, bool> features;
};

struct ArgumentEntry : reflection::ReflectedStruct {
    std::vector<Rule> rules;
    // A list, because one group can contribute several arguments under the same rules.
    std::vector<std::string> value;
};

struct Arguments : reflection::ReflectedStruct {
    std::vector<ArgumentEntry> game;
    std::vector<ArgumentEntry> jvm;
};

struct LibraryDownloads : reflection::ReflectedStruct {
    LibraryArtifact artifact;
    std::optional<std::map<std::string, LibraryArtifact>> classifiers;
};

struct ExtractRules : reflection::ReflectedStruct {
    std::vector<std::string> exclude;
};

struct Library : reflection::ReflectedStruct {
    std::string name;
    std::optional<LibraryDownloads> downloads;
    std::map<std::string, std::string> natives;
    std::optional<ExtractRules> extract;
    std::vector<Rule> rules;
    std::optional<std::string> url;
    // Resolved for the running system when a launch is built; never in JSON.
    std::string nativesClassifier;
};

struct LoggingConfiguration : reflection::ReflectedStruct {
    std::string argument;
    std::optional<IdentifiedDownload> file;
    std::string type;
};

struct VersionManifestEntry : reflection::ReflectedStruct {
    std::string id;
    std::string time;
    std::string releaseTime;
    std::string type;
    std::optional<std::string> url;
};

// Inherits id, times, type and url, so it can be passed where a manifest entry is expected;
// copying it into one by value cuts off the rest.
struct GameVersion : VersionManifestEntry {
    Arguments arguments;
    std::optional<std::string> tarvelundArguments;
    std::optional<std::string> assets;
    std::optional<AssetIndexInfo> assetIndex;
    std::optional<std::map<std::string, DownloadInfo>> downloads;
    std::vector<Library> libraries;
    std::optional<std::map<std::string, LoggingConfiguration>> logging;
    std::string mainClass;
    std::int32_t minimumLauncherVersion = 0;
    std::optional<std::string> inheritsFrom;
    std::optional<std::string> jar;
    std::vector<Rule> rules;
};

}  // namespace model::tarvelund_java

// Derived entries name their base and list just their own fields. A field missing from its list
// doesn't reach JSON, as with nativesClassifier.
VANTOR_REFLECT_RECORD(model::tarvelund_java::DownloadInfo, sha1, size, url)
VANTOR_REFLECT_DERIVED(model::tarvelund_java::IdentifiedDownload,
                       model::tarvelund_java::DownloadInfo, id)
VANTOR_REFLECT_DERIVED(model::tarvelund_java::LibraryArtifact, model::tarvelund_java::DownloadInfo,
                       path)
VANTOR_REFLECT_DERIVED(model::tarvelund_java::AssetIndexInfo,
                       model::tarvelund_java::IdentifiedDownload, totalSize)
VANTOR_REFLECT_RECORD(model::tarvelund_java::RuleOs, name, version, arch)
VANTOR_REFLECT_RECORD(model::tarvelund_java::Rule, action, os, features)
VANTOR_REFLECT_RECORD(model::tarvelund_java::ArgumentEntry, rules, value)
VANTOR_REFLECT_RECORD(model::tarvelund_java::Arguments, game, jvm)
VANTOR_REFLECT_RECORD(model::tarvelund_java::LibraryDownloads, artifact, classifiers)
VANTOR_REFLECT_RECORD(model::tarvelund_java::ExtractRules, exclude)
VANTOR_REFLECT_RECORD(model::tarvelund_java::Library, name, downloads, natives, extract, rules, url)
VANTOR_REFLECT_RECORD(model::tarvelund_java::LoggingConfiguration, argument, file, type)
VANTOR_REFLECT_RECORD(model::tarvelund_java::VersionManifestEntry, id, time, releaseTime, type, url)
VANTOR_REFLECT_DERIVED(model::tarvelund_java::GameVersion,
                       model::tarvelund_java::VersionManifestEntry, arguments, tarvelundArguments,
                       assets, assetIndex, downloads, libraries, logging, mainClass,
                       minimumLauncherVersion, inheritsFrom, jar, rules)

// A bare string where an argument group stands is a group of that one argument.
template <>
struct reflection::FromString<model::tarvelund_java::ArgumentEntry> {
    // Builds a fresh entry and moves it in, so rules and values the target held before are
    // dropped. The text isn't split: "-a b" gives no rules and the single value "-a b".
    static void parse(model::tarvelund_java::ArgumentEntry& entry, const std::string& text) {
        model::tarvelund_java::ArgumentEntry parsed;
        parsed.value.push_back(text);
        entry = std::move(parsed);
    }
};
