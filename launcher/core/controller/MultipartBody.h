#pragma once
// The multipart form body of a skin upload. Any thread.

#include "common/src/net/NetRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace controller {

struct MultipartPart {
    struct File {
        std::string filename;
        std::string contentType;
    };

    std::string name;
    // Written unchanged.
    std::string data;
    std::optional<File> file;
};

// The same for every upload: 51 decimal digits.
inline constexpr std::string_view kMultipartBoundary =
    "018975410837501635420786543263263635789535874676538";

// A PUT request for the URL with the form's content type and body; the caller
// adds headers and the handler. Null when the boundary occurs in a part's name,
// file name or data, where it would end the part early and let the content
// forge fields of its own.
std::shared_ptr<vantor::net::NetRequest> buildMultipartBody(
    const std::string& url, const std::vector<MultipartPart>& parts);

}  // namespace controller
