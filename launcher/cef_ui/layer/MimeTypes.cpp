/*
 * Finds MIME types by file extension in a fixed table, with no state and no I/O. mimeTypeForUrl
 * cuts the extension out of an address and asks CefGetMimeType, which lowers its letters and
 * searches the table in order. An unknown extension gives an empty string from the lookup and
 * becomes the generic binary type only in mimeTypeForUrl.
 */
#include "launcher/cef_ui/layer/MimeTypes.h"

#include <array>
#include <utility>

namespace {

// Keys must be in lower case, as the searched text is lowered but they are not.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
    {"html", "text/html"},       {"htm", "text/html"},         {"css", "text/css"},
    {"js", "text/javascript"},   {"mjs", "text/javascript"},   {"json", "application/json"},
    {"map", "application/json"}, {"txt", "text/plain"},        {"xml", "text/xml"},
    {"svg", "image/svg+xml"},    {"png", "image/png"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},      {"gif", "image/gif"},         {"webp", "image/webp"},
    {"ico", "image/x-icon"},     {"woff", "font/woff"},        {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},         {"otf", "font/otf"},          {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},        {"wav", "audio/wav"},         {"mp4", "video/mp4"},
    {"webm", "video/webm"},      {"wasm", "application/wasm"}, {"pdf", "application/pdf"},
}};

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

std::string CefGetMimeType(std::string_view extension) {
    std::string key = lowerAscii(extension);
    for (const auto& [name, type] : kTypes) {
        if (name == key) {
            return std::string(type);
        }
    }
    return {};
}

namespace cef_layer {

std::string mimeTypeForUrl(std::string_view url) {
    auto cut = url.find_first_of("?#");
    std::string_view path = url.substr(0, cut);
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    std::string type;
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        type = CefGetMimeType(path.substr(dot + 1));
    }
    return type.empty() ? "application/octet-stream" : type;
}

}  // namespace cef_layer
