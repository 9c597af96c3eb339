#pragma once
// The product's file dialogs: GTK's native file chooser (the desktop's own
// dialog where a portal offers one), modal to the browser's window.
//
// Threads: UI thread only. The dialog owns itself until it answered.

#include "launcher/cef_ui/bridge/FileDialogRunner.h"

namespace bridge {

class GtkFileDialogRunner final : public FileDialogRunner {
public:
    void run(CefRefPtr<CefBrowser> browser, const FileDialogRequest& request,
             std::shared_ptr<FileDialogCallback> callback) override;
};

// How a page's accept filter reads ("image/*", ".png", "Images|.png;.jpg"):
// a name and the MIME types and file-name patterns it stands for.
struct AcceptFilter {
    std::string name;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> patterns;
};
AcceptFilter parseAcceptFilter(const std::string& filter);

}  // namespace bridge
