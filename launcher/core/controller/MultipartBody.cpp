/*
 * Turns a list of form parts into a PUT request whose body is held completely in memory. Every
 * part is checked for the boundary before it is appended, and the request object is made only
 * after the last one, so a rejected part leaves nothing half built.
 */
#include "launcher/core/controller/MultipartBody.h"

#include "common/src/utils/logging/Log.h"

namespace controller {

namespace {

constexpr std::string_view kCrlf = "\r\n";

bool holdsBoundary(const MultipartPart& part) {
    auto holds = [](std::string_view text) {
        return text.find(kMultipartBoundary) != std::string_view::npos;
    };
    return holds(part.name) || holds(part.data) ||
           (part.file && (holds(part.file->filename) || holds(part.file->contentType)));
}

}  // namespace

std::shared_ptr<vantor::net::NetRequest> buildMultipartBody(
    const std::string& url, const std::vector<MultipartPart>& parts) {
    std::string body;
    for (const MultipartPart& part : parts) {
        // One bad part rejects the whole form, including parts already appended.
        if (holdsBoundary(part)) {
            LOG_ERROR(skins) << "The form part \"" << part.name
                             << "\" holds the multipart boundary; nothing is sent";
            return nullptr;
        }
        body.append("--").append(kMultipartBoundary).append(kCrlf);
        body.append("Content-Disposition: form-data; name=\"").append(part.name).append("\"");
        if (part.file) {
            body.append("; filename=\"").append(part.file->filename).append("\"");
        }
        body.append(kCrlf);
        if (part.file) {
            body.append("Content-Type: ").append(part.file->contentType).append(kCrlf);
        }
        // The empty line ends the part's headers; without it the data would be read as another
        // header.
        body.append(kCrlf);
        body.append(part.data).append(kCrlf);
    }
    // The two extra dashes after the boundary mark the end of the form; a part's opening line has
    // them only in front.
    body.append("--").append(kMultipartBoundary).append("--").append(kCrlf);

    auto request = std::make_shared<vantor::net::NetRequest>(url);
    request->method = vantor::net::NetRequest::Method::Put;
    request->setContentType("multipart/form-data; boundary=\"" + std::string(kMultipartBoundary) +
                            "\"");
    request->body = std::move(body);
    return request;
}

}  // namespace controller
