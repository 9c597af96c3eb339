#pragma once
// The answer to a page's file dialog: the chosen paths, or, when the page
// asked to read a file and exactly one was chosen, that file's whole
// content, read on the file thread so the UI thread never waits for it.
//
// Threads: OnFileDialogDismissed on the UI thread; the read on TID_FILE.
// Shared: the dialog holds it until dismissed, the read task until it ran.

#include <memory>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/cef_ui/bridge/FileDialogRunner.h"

namespace bridge {

class RunFileDialogCallback final : public FileDialogCallback,
                                    public std::enable_shared_from_this<RunFileDialogCallback> {
public:
    RunFileDialogCallback(CefRefPtr<CefBrowser> browser, bool readFile,
                          vantor::filesystem::base_filesystem& fs);

    void OnFileDialogDismissed(int selectedFilter, const std::vector<std::string>& paths) override;
    // File thread.
    void readFile(int selectedFilter, const vantor::filesystem::path& path);

private:
    void sendPaths(int selectedFilter, const std::vector<vantor::filesystem::path>& paths);

    CefRefPtr<CefBrowser> browser_;
    bool readFile_;
    vantor::filesystem::base_filesystem& fs_;
};

}  // namespace bridge
