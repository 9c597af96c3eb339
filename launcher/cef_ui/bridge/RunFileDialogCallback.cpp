/*
 * Turns the dialog's answer into a kOpenFileDialogCallback message for the renderer. Two shapes
 * share that name, told apart by the flag at index 1: false comes with a list of paths at index 2,
 * true with one path at index 2 and the file's bytes at index 3. Index 0 is the selected filter in
 * both. A failed read answers in the first shape with an empty list, so the page still hears back.
 */
#include "launcher/cef_ui/bridge/RunFileDialogCallback.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/layer/CefTask.h"

namespace bridge {

RunFileDialogCallback::RunFileDialogCallback(CefRefPtr<CefBrowser> browser, bool readFile,
                                             vantor::filesystem::base_filesystem& fs)
    : browser_(std::move(browser)), readFile_(readFile), fs_(fs) {}

void RunFileDialogCallback::OnFileDialogDismissed(int selectedFilter,
                                                  const std::vector<std::string>& paths) {
    std::vector<vantor::filesystem::path> chosen;
    for (const auto& text : paths) {
        chosen.push_back(vantor::filesystem::path::from_native(text));
    }
    if (readFile_ && chosen.size() == 1) {
        // The task needs its own copy of the path, since the chosen list is gone once this method
        // returns. shared_from_this requires that a shared_ptr already owns this object.
        auto self = shared_from_this();
        vantor::filesystem::path path = chosen.front();
        CefPostTask(TID_FILE,
                    [self, selectedFilter, path] { self->readFile(selectedFilter, path); });
        return;
    }
    sendPaths(selectedFilter, chosen);
}

void RunFileDialogCallback::sendPaths(int selectedFilter,
                                      const std::vector<vantor::filesystem::path>& paths) {
    auto message = CefProcessMessage::Create(kOpenFileDialogCallback);
    auto arguments = message->GetArgumentList();
    arguments->SetInt(0, selectedFilter);
    arguments->SetBool(1, false);
    CefListValue list;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        list.SetString(i, paths[i].nativeString());
    }
    arguments->SetList(2, list);
    browser_->SendProcessMessage(PID_RENDERER, message);
}

void RunFileDialogCallback::readFile(int selectedFilter, const vantor::filesystem::path& path) {
    std::error_code ec;
    vantor::filesystem::file_handle handle = fs_.open_file(path, "rb", ec);
    bool read = handle != nullptr && !ec;
    std::string content;
    if (read) {
        // A read that ends early sends what it got.
        std::string chunk;
        std::error_code readError;
        // Asks for up to 1 << 20 bytes (1 MiB) at a time and stops at a failed read or an empty
        // chunk.
        while (fs_.read_file(handle, chunk, 1 << 20, readError) && !chunk.empty()) {
            content += chunk;
        }
        // A folder opens but reads nothing.
        read = !(readError && content.empty());
        // A close failure gets its own error variable, so it can't turn a good read into a failed
        // one.
        std::error_code closeError;
        fs_.close_file(handle, closeError);
    }
    if (!read) {
        LOG_BREADCRUMB(Error, file) << "Couldn't read file " << path;
        REPORT_EVENT(Error) << "Couldn't read file";
        sendPaths(selectedFilter, {});
        return;
    }
    // An empty file read without an error also gets here and sends zero bytes. Sending from the
    // file thread is allowed.
    auto message = CefProcessMessage::Create(kOpenFileDialogCallback);
    auto arguments = message->GetArgumentList();
    arguments->SetInt(0, selectedFilter);
    arguments->SetBool(1, true);
    arguments->SetString(2, path.nativeString());
    CefValue bytes;
    bytes.SetBinary(CefValue::Binary(content.begin(), content.end()));
    arguments->SetValue(3, bytes);
    browser_->SendProcessMessage(PID_RENDERER, message);
}

}  // namespace bridge
