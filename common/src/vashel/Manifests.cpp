/*
 * Turns manifest JSON into the plain records and back-fills nothing on failure. Text goes through
 * readDocument, which parses it under a root context, hands the value to the overload of
 * json::read for the wanted type, and lets that overload descend into nested records. The contexts
 * share one error list, and that list alone decides whether the caller gets a result or nullopt.
 */
#include "common/src/vashel/Manifests.h"

#include "common/src/vashel/AsciiCase.h"
#include "common/src/vashel/StrictJsonReader.h"

namespace vashel {
namespace json {

// Readers of the manifest records, found by overload from the containers'
// templates.
void read(const Json::Value& value, const Context& context, DownloadInfo& out) {
    readRecord(value, context,
               {field("sha1", out.sha1), field("size", out.size), field("url", out.url)});
}

void read(const Json::Value& value, const Context& context, ManifestAvailability& out) {
    readRecord(value, context, {field("group", out.group), field("progress", out.progress)});
}

void read(const Json::Value& value, const Context& context, ManifestVersion& out) {
    readRecord(value, context, {field("name", out.name), field("released", out.released)});
}

void read(const Json::Value& value, const Context& context, ManifestEntry& out) {
    readRecord(value, context,
               {field("availability", out.availability), field("manifest", out.manifest),
                field("version", out.version)});
}

// Leaves out untouched on failure, so a rejected value keeps the record's earlier type; the
// recorded error is what makes the whole document fail.
void read(const Json::Value& value, const Context& context, SourceType& out) {
    if (!value.isString()) {
        context.fail("Expected enum name");
        return;
    }
    const auto type = sourceTypeFromString(value.asString());
    if (!type) {
        context.fail("Invalid enum value");
        return;
    }
    out = *type;
}

void read(const Json::Value& value, const Context& context, ManifestFile& out) {
    readRecord(value, context,
               {field("downloads", out.downloads), field("target", out.target),
                field("executable", out.executable), field("type", out.type)});
}

void read(const Json::Value& value, const Context& context, ComponentManifest& out) {
    readRecord(value, context, {field("files", out.files)});
}

}  // namespace json

namespace {

constexpr const char* kDocumentName = "ProductManifest.json";

template <typename T>
std::optional<T> readDocument(std::string_view text) {
    json::ErrorList errors;
    const json::Context root{kDocumentName, &errors};
    const Json::Value value = json::parse(text, root);
    T result{};
    // A text that did not parse has no usable value, so reading it would only pile follow-up
    // errors on the syntax error.
    if (errors.empty()) {
        json::read(value, root, result);
    }
    // A result may be half filled when a field failed, so it is dropped whole once errors were
    // reported.
    if (!json::reportErrors(errors, "Error parsing manifest: ")) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::string toString(SourceType type) {
    switch (type) {
        case SourceType::File:
            return "File";
        case SourceType::Directory:
            return "Directory";
        case SourceType::Link:
            return "Link";
    }
    // Reached when the enum holds a number outside its enumerators, such as 7 from a cast.
    return "INVALID";
}

std::optional<SourceType> sourceTypeFromString(std::string_view name) {
    // Matching against toString keeps the spellings in one place: "directory" gives Directory,
    // while "INVALID" matches nothing because no listed type prints it.
    for (SourceType type : {SourceType::File, SourceType::Directory, SourceType::Link}) {
        if (equalIgnoringAsciiCase(toString(type), name)) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<ProductManifest> read_product_manifest(std::string_view text) {
    return readDocument<ProductManifest>(text);
}

std::optional<ComponentManifest> read_release_manifest(std::string_view text) {
    return readDocument<ComponentManifest>(text);
}

}  // namespace vashel
