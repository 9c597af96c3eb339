#pragma once
// Opens the platform's file or folder dialog for a page and reports the
// outcome to the dialog's callback, once. The product's runner is GTK's
// native file chooser; tests script the answers.
//
// Threads: run on the UI thread; the callback is told on the UI thread.

#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefBrowser.h"

namespace bridge {

struct FileDialogRequest {
    int mode = 0;  // FileDialogMode
    std::string title;
    std::string defaultPath;
    std::vector<std::string> acceptFilters;
    int selectedFilter = 0;
};

class FileDialogCallback {
public:
    virtual ~FileDialogCallback() = default;
    // Paths in the dialog's order; none when it was cancelled.
    virtual void OnFileDialogDismissed(int selectedFilter,
                                       const std::vector<std::string>& paths) = 0;
};

class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    virtual void run(CefRefPtr<CefBrowser> browser, const FileDialogRequest& request,
                     std::shared_ptr<FileDialogCallback> callback) = 0;
};

}  // namespace bridge
