/*
 * Reads the text of a game version or a version manifest into the model and collects the problems
 * found, each with the path where it occurred. Text that parses goes through small readers that
 * share one signature (value, path, errors, output), so that into, optional, listOf and mapOf can
 * wrap and nest them. An ObjectReader pairs each JSON object with its fields and reports leftover
 * members when it is destroyed. A problem in one field does not stop the others from being read,
 * so a result can hold both data and errors.
 */
#include "launcher/core/controller/VersionJson.h"

#include "launcher/core/model/VersionFileHooks.h"

#include <json/json.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <set>

namespace controller {

using namespace model::tarvelund_java;

namespace {

using Errors = std::vector<JsonReadError>;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char may hold for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Reads the members of one JSON object into fields; members no field claims
// are reported when the reader ends.
class ObjectReader {
public:
    // Keeps references to the value and the error list, so both must outlive the reader. A value
    // that is not an object is reported once here; after that field and the destructor do nothing.
    ObjectReader(const Json::Value& value, std::string path, Errors& errors)
        : value_(value), path_(std::move(path)), errors_(errors), valid_(value.isObject()) {
        if (!valid_) {
            errors_.push_back({path_, "Expected object"});
        }
    }
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    // Unknown members can be told only after the last field call, hence the check in the
    // destructor. The reader must therefore end before the error list is handed on or counted.
    ~ObjectReader() {
        if (!valid_) {
            return;
        }
        for (const auto& name : value_.getMemberNames()) {
            if (claimed_.count(name) == 0) {
                errors_.push_back({path_ + "." + name, unknownKeyMessage});
            }
        }
    }

    // Matches keys without regard to case and calls read at most once. A missing member is no
    // error and leaves the output as it was. "url" next to "URL" is reported as multiple values
    // and neither is read; exact duplicates are already refused by the parser.
    template <typename Read>
    void field(const std::string& key, Read read) {
        if (!valid_) {
            return;
        }
        const Json::Value* found = nullptr;
        for (const auto& name : value_.getMemberNames()) {
            if (!equalsIgnoringCase(name, key)) {
                continue;
            }
            // Claimed before the duplicate test, so that the second spelling is not reported again
            // as an unknown key.
            claimed_.insert(name);
            if (found != nullptr) {
                errors_.push_back({path_ + "." + key, "Field has multiple values"});
                return;
            }
            found = &value_[name];
        }
        if (found != nullptr) {
            read(*found, path_ + "." + key, errors_);
        }
    }

private:
    const Json::Value& value_;
    std::string path_;
    Errors& errors_;
    bool valid_;
    std::set<std::string> claimed_;
};

// On a wrong type the output keeps its earlier value, here and in the other scalar readers. Null
// counts as a wrong type unless the field is wrapped in optional.
void readText(const Json::Value& v, const std::string& path, Errors& errors, std::string& out) {
    if (v.isString()) {
        out = v.asString();
    } else {
        errors.push_back({path, "Expected string"});
    }
}

void readBool(const Json::Value& v, const std::string& path, Errors& errors, bool& out) {
    if (v.isBool()) {
        out = v.asBool();
    } else {
        errors.push_back({path, "Expected bool"});
    }
}

void readUInt64(const Json::Value& v, const std::string& path, Errors& errors, std::uint64_t& out) {
    // The type tests come before asUInt64, which throws on values it cannot convert. -1 and 1.5
    // are numbers and give "Value out of range"; "12" in quotes gives "Expected integer".
    if (v.isIntegral() && v.isUInt64()) {
        out = v.asUInt64();
    } else if (v.isNumeric()) {
        errors.push_back({path, "Value out of range"});
    } else {
        errors.push_back({path, "Expected integer"});
    }
}

void readInt32(const Json::Value& v, const std::string& path, Errors& errors, std::int32_t& out) {
    // The range is that of a 32-bit int: 3000000000 is integral but too large, so it is reported
    // as out of range.
    if (v.isIntegral() && v.isInt()) {
        out = v.asInt();
    } else if (v.isNumeric()) {
        errors.push_back({path, "Value out of range"});
    } else {
        errors.push_back({path, "Expected integer"});
    }
}

// Binds a reader of T to a field so it can be passed to ObjectReader::field.
template <typename T, typename Read>
auto into(T& out, Read read) {
    // The output is captured by reference, so the returned reader must not outlive it. The field
    // calls here use it at once.
    return [&out, read](const Json::Value& v, const std::string& path, Errors& errors) {
        read(v, path, errors, out);
    };
}

// Null clears the field without an error. Otherwise the value is read into a temporary, and the
// size of the error list shows whether that went well.
template <typename T, typename Read>
auto optional(std::optional<T>& out, Read read) {
    return [&out, read](const Json::Value& v, const std::string& path, Errors& errors) {
        if (v.isNull()) {
            out.reset();
            return;
        }
        T value = out.value_or(T{});
        const std::size_t before = errors.size();
        read(v, path, errors, value);
        // A scalar that failed leaves the field unchanged: "url": 5 adds an error and sets
        // nothing. An object or array is stored despite errors, so one unknown key inside
        // "assetIndex" does not lose the rest of it.
        if (errors.size() == before || v.isObject() || v.isArray()) {
            out = std::move(value);
        }
    };
}

// T is given explicitly because it cannot be deduced from the element reader.
template <typename T, typename Read>
auto listOf(Read read) {
    return
        [read](const Json::Value& v, const std::string& path, Errors& errors, std::vector<T>& out) {
            if (!v.isArray()) {
                errors.push_back({path, "Expected array"});
                return;
            }
            // Sized in advance so that each element keeps its index. An element that fails stays
            // at its default, and its path names the place, as in "<source>.libraries[2].name".
            // The output is replaced as a whole, and only when the value is an array.
            std::vector<T> items(v.size());
            for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
                read(v[i], path + "[" + std::to_string(i) + "]", errors, items[i]);
            }
            out = std::move(items);
        };
}

template <typename T, typename Read>
auto mapOf(Read read) {
    return [read](const Json::Value& v, const std::string& path, Errors& errors,
                  std::map<std::string, T>& out) {
        if (!v.isObject()) {
            errors.push_back({path, "Expected object"});
            return;
        }
        std::map<std::string, T> items;
        for (const auto& name : v.getMemberNames()) {
            // Member names are data here, so they are kept with their case and none is unknown. A
            // member that fails to read still gets an entry with a default value.
            read(v[name], path + "." + name, errors, items[name]);
        }
        out = std::move(items);
    };
}

// Takes the caller's ObjectReader instead of making its own: a second reader on the same object
// would report the fields claimed by the first as unknown.
void readDownloadFields(ObjectReader& object, DownloadInfo& out) {
    object.field("sha1", into(out.sha1, readText));
    object.field("size", into(out.size, readUInt64));
    object.field("url", into(out.url, readText));
}

void readDownloadInfo(const Json::Value& v, const std::string& path, Errors& errors,
                      DownloadInfo& out) {
    ObjectReader object(v, path, errors);
    readDownloadFields(object, out);
}

void readIdentifiedDownload(const Json::Value& v, const std::string& path, Errors& errors,
                            IdentifiedDownload& out) {
    ObjectReader object(v, path, errors);
    object.field("id", into(out.id, readText));
    readDownloadFields(object, out);
}

void readAssetIndexInfo(const Json::Value& v, const std::string& path, Errors& errors,
                        AssetIndexInfo& out) {
    ObjectReader object(v, path, errors);
    object.field("totalSize", into(out.totalSize, readUInt64));
    object.field("id", into(out.id, readText));
    readDownloadFields(object, out);
}

void readLibraryArtifact(const Json::Value& v, const std::string& path, Errors& errors,
                         LibraryArtifact& out) {
    ObjectReader object(v, path, errors);
    object.field("path", into(out.path, readText));
    readDownloadFields(object, out);
}

void readRuleAction(const Json::Value& v, const std::string& path, Errors& errors,
                    RuleAction& out) {
    if (!v.isString()) {
        errors.push_back({path, "Expected enum name"});
    } else if (equalsIgnoringCase(v.asString(), "Allow")) {
        out = RuleAction::Allow;
    } else if (equalsIgnoringCase(v.asString(), "Disallow")) {
        out = RuleAction::Disallow;
    } else {
        errors.push_back({path, "Invalid enum value"});
    }
}

void readRule(const Json::Value& v, const std::string& path, Errors& errors, Rule& out) {
    ObjectReader object(v, path, errors);
    object.field("action", into(out.action, readRuleAction));
    // The nested object gets its own reader, so an unknown member is reported under the rule's
    // ".os" path. The reader ends with the lambda.
    object.field("os", [&out](const Json::Value& os, const std::string& osPath, Errors& e) {
        ObjectReader osObject(os, osPath, e);
        osObject.field("name", optional(out.os.name, readText));
        osObject.field("version", optional(out.os.version, readText));
        osObject.field("arch", optional(out.os.arch, readText));
    });
    object.field("features", into(out.features, mapOf<bool>(readBool)));
}

void readArgumentEntry(const Json::Value& v, const std::string& path, Errors& errors,
                       ArgumentEntry& out) {
    // The short form, a bare string, becomes an entry with that one value and no rules read.
    if (v.isString()) {
        out.value = {v.asString()};
        return;
    }
    // The hook changes the value, so it works on a copy. The copy is declared before the reader
    // because the reader's destructor still looks at it.
    Json::Value entry = v;
    if (entry.isObject()) {
        wrapArgumentValue(entry);
    }
    ObjectReader object(entry, path, errors);
    object.field("rules", into(out.rules, listOf<Rule>(readRule)));
    object.field("value", into(out.value, listOf<std::string>(readText)));
}

void readArguments(const Json::Value& v, const std::string& path, Errors& errors, Arguments& out) {
    ObjectReader object(v, path, errors);
    object.field("game", into(out.game, listOf<ArgumentEntry>(readArgumentEntry)));
    object.field("jvm", into(out.jvm, listOf<ArgumentEntry>(readArgumentEntry)));
}

void readLibrary(const Json::Value& v, const std::string& path, Errors& errors, Library& out) {
    ObjectReader object(v, path, errors);
    object.field("name", into(out.name, readText));
    // A missing or null "downloads" leaves the library without one. Inside it "artifact" is not
    // optional in that sense: a missing one keeps its defaults, but null is reported as "Expected
    // object".
    object.field(
        "downloads", optional(out.downloads, [](const Json::Value& d, const std::string& dPath,
                                                Errors& e, LibraryDownloads& downloads) {
            ObjectReader downloadsObject(d, dPath, e);
            downloadsObject.field("artifact", into(downloads.artifact, readLibraryArtifact));
            downloadsObject.field(
                "classifiers",
                optional(downloads.classifiers, mapOf<LibraryArtifact>(readLibraryArtifact)));
        }));
    object.field("natives", into(out.natives, mapOf<std::string>(readText)));
    object.field("extract", optional(out.extract, [](const Json::Value& x, const std::string& xPath,
                                                     Errors& e, ExtractRules& extract) {
                     ObjectReader extractObject(x, xPath, e);
                     extractObject.field("exclude",
                                         into(extract.exclude, listOf<std::string>(readText)));
                 }));
    object.field("rules", into(out.rules, listOf<Rule>(readRule)));
    object.field("url", optional(out.url, readText));
}

void readLoggingConfiguration(const Json::Value& v, const std::string& path, Errors& errors,
                              LoggingConfiguration& out) {
    ObjectReader object(v, path, errors);
    object.field("argument", into(out.argument, readText));
    object.field("file", optional(out.file, readIdentifiedDownload));
    object.field("type", into(out.type, readText));
}

// Shared by the manifest's entries and the full version file, whose GameVersion is passed as a
// VersionManifestEntry. It uses the caller's reader for the same reason as readDownloadFields.
void readManifestEntryFields(ObjectReader& object, VersionManifestEntry& out) {
    object.field("id", into(out.id, readText));
    object.field("time", into(out.time, readText));
    object.field("releaseTime", into(out.releaseTime, readText));
    object.field("type", into(out.type, readText));
    object.field("url", optional(out.url, readText));
}

void readManifestEntry(const Json::Value& v, const std::string& path, Errors& errors,
                       VersionManifestEntry& out) {
    ObjectReader object(v, path, errors);
    readManifestEntryFields(object, out);
}

void readGameVersionValue(const Json::Value& input, const std::string& path, Errors& errors,
                          GameVersion& out) {
    // Copied for the same reason as in readArgumentEntry: the hook adjusts the object before the
    // fields are read, and the copy must outlive the reader.
    Json::Value v = input;
    if (v.isObject()) {
        coerceMinimumLauncherVersion(v);
    }
    ObjectReader object(v, path, errors);
    object.field("arguments", into(out.arguments, readArguments));
    object.field("tarvelundArguments", optional(out.tarvelundArguments, readText));
    object.field("assets", optional(out.assets, readText));
    object.field("assetIndex", optional(out.assetIndex, readAssetIndexInfo));
    object.field("downloads", optional(out.downloads, mapOf<DownloadInfo>(readDownloadInfo)));
    object.field("libraries", into(out.libraries, listOf<Library>(readLibrary)));
    object.field("logging",
                 optional(out.logging, mapOf<LoggingConfiguration>(readLoggingConfiguration)));
    object.field("mainClass", into(out.mainClass, readText));
    object.field("minimumLauncherVersion", into(out.minimumLauncherVersion, readInt32));
    object.field("inheritsFrom", optional(out.inheritsFrom, readText));
    object.field("jar", optional(out.jar, readText));
    object.field("rules", into(out.rules, listOf<Rule>(readRule)));
    // Must run on the same reader before it ends, or "id", "type" and the other shared members
    // would be reported as unknown.
    readManifestEntryFields(object, out);
}

// Strict mode accepts only an object or array as the root and refuses comments and trailing text.
// A syntax error gives a single entry whose path is the source name. An array root passes here and
// is reported later by ObjectReader.
bool parse(const std::string& text, const std::string& source, Json::Value& root, Errors& errors) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // Set after strictMode, which writes its own values into the same settings.
    builder["rejectDupKeys"] = true;
    builder["allowTrailingCommas"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string message;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &message)) {
        errors.push_back({source, message});
        return false;
    }
    return true;
}

}  // namespace

// After a syntax error the value keeps its defaults. Otherwise it holds what could be read, so
// callers must look at the errors too; entries with unknownKeyMessage mark members that were
// merely not recognised.
JsonReadResult<GameVersion> readGameVersion(const std::string& text, const std::string& source) {
    JsonReadResult<GameVersion> result;
    Json::Value root;
    if (parse(text, source, root, result.errors)) {
        readGameVersionValue(root, source, result.errors, result.value);
    }
    return result;
}

JsonReadResult<VersionManifest> readVersionManifest(const std::string& text,
                                                    const std::string& source) {
    JsonReadResult<VersionManifest> result;
    Json::Value root;
    if (parse(text, source, root, result.errors)) {
        // The reader lives in this block, so its report of unknown members is in the result before
        // it is returned.
        ObjectReader object(root, source, result.errors);
        object.field("latest", into(result.value.latest, mapOf<std::string>(readText)));
        object.field("versions",
                     into(result.value.versions, listOf<VersionManifestEntry>(readManifestEntry)));
    }
    return result;
}

}  // namespace controller
