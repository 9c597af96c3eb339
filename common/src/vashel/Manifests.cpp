#include "common/src/vashel/Manifests.h"

#include "common/src/utils/logging/Log.h"

namespace vashel {
namespace {

// Both kinds of manifest are read under this document name.
constexpr const char* kDocumentName = "ProductManifest.json";

template <typename T>
std::optional<T> readDocument(std::string_view text) {
    reflection::ErrorContext context{std::string(kDocumentName)};
    T result{};
    Json::Value json;
    if (reflection::parseJson(json, text, context)) {
        reflection::fromJson(result, json, context);
    }
    if (context.hasErrors()) {
        for (const auto& [path, message] : context.errors()) {
            LOG_ERROR(parsing) << "Error parsing manifest: " << path << ": " << message;
        }
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::string toString(SourceType type) {
    return std::string(reflection::enumToString(type));
}

std::optional<SourceType> sourceTypeFromString(std::string_view name) {
    SourceType type = SourceType::File;
    if (!reflection::enumFromString(name, type)) {
        return std::nullopt;
    }
    return type;
}

std::optional<ProductManifest> read_product_manifest(std::string_view text) {
    return readDocument<ProductManifest>(text);
}

std::optional<ComponentManifest> read_release_manifest(std::string_view text) {
    return readDocument<ComponentManifest>(text);
}

}  // namespace vashel
