/*
 * Shows a native GTK chooser without blocking and reports the user's choice later. run translates
 * the request into chooser settings, hands an OpenDialog record to the "response" signal and
 * returns once the dialog is shown. onResponse collects the paths and the filter index, releases
 * dialog and record, and calls the callback last.
 */
#include "launcher/cef_ui/bridge/GtkFileDialogRunner.h"

#include <gtk/gtk.h>

#include "common/src/utils/filesystem/path.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"

namespace bridge {
namespace {

// Carries one dialog from run to onResponse, which deletes it. The filter pointers are borrowed:
// the chooser took over the new filters when they were added, so they are valid only while the
// dialog lives.
struct OpenDialog {
    GtkFileChooserNative* dialog = nullptr;
    std::vector<GtkFileFilter*> filters;
    std::shared_ptr<FileDialogCallback> callback;
    int selectedFilter = 0;
};

std::vector<std::string> splitPatterns(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // For ".png;.jpg" (9 characters) the separator at 4 gives ".png" and start 5; the second
    // search finds none, so end is 9, the part is ".jpg" and start 10 ends the loop. Empty parts,
    // as in "a;;b", are dropped.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

void onResponse(GtkNativeDialog*, gint response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    std::vector<std::string> paths;
    int selected = open->selectedFilter;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->dialog);
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = names; item != nullptr; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
        }
        // The list and its strings belong to the caller, so both are freed once the paths are
        // copied.
        g_slist_free_full(names, g_free);
        GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
        for (std::size_t i = 0; i < open->filters.size(); ++i) {
            // GTK reports the chosen filter as a pointer, and its place in the list is the index
            // the page knows. Without a match the requested index is reported back.
            if (open->filters[i] == chosen) {
                selected = static_cast<int>(i);
            }
        }
    }
    // Moved out first because the record is deleted before the call; the callback then runs with
    // nothing of this dialog left and may open another.
    auto callback = std::move(open->callback);
    g_object_unref(open->dialog);
    delete open;
    callback->OnFileDialogDismissed(selected, paths);
}

}  // namespace

AcceptFilter parseAcceptFilter(const std::string& filter) {
    AcceptFilter parsed;
    std::string list = filter;
    auto bar = filter.find('|');
    if (bar != std::string::npos) {
        parsed.name = filter.substr(0, bar);
        list = filter.substr(bar + 1);
    }
    for (const auto& part : splitPatterns(list)) {
        // front() needs a non-empty part, which splitPatterns ensures.
        if (part.front() == '.') {
            parsed.patterns.push_back("*" + part);
        } else if (part.find('/') != std::string::npos) {
            parsed.mimeTypes.push_back(part);
        } else {
            parsed.patterns.push_back(part);
        }
    }
    if (parsed.name.empty()) {
        parsed.name = list;
    }
    return parsed;
}

void GtkFileDialogRunner::run(CefRefPtr<CefBrowser> browser, const FileDialogRequest& request,
                              std::shared_ptr<FileDialogCallback> callback) {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request.mode == FILE_DIALOG_OPEN_FOLDER) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    } else if (request.mode == FILE_DIALOG_SAVE) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    }
    GtkWindow* parent = nullptr;
    if (browser && browser->GetHost()) {
        if (GtkWidget* view = browser->GetHost()->GetWindowHandle()) {
            GtkWidget* top = gtk_widget_get_toplevel(view);
            // For a view outside a window GTK returns the topmost widget, which need not be a
            // window; the dialog then opens without a parent.
            if (top != nullptr && GTK_IS_WINDOW(top)) {
                parent = GTK_WINDOW(top);
            }
        }
    }
    auto* open = new OpenDialog;
    open->callback = std::move(callback);
    open->selectedFilter = request.selectedFilter;
    open->dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent, action, accept, "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.mode == FILE_DIALOG_OPEN_MULTIPLE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& text : request.acceptFilters) {
        AcceptFilter parsed = parseAcceptFilter(text);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, parsed.name.c_str());
        for (const auto& mime : parsed.mimeTypes) {
            gtk_file_filter_add_mime_type(filter, mime.c_str());
        }
        for (const auto& pattern : parsed.patterns) {
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
        // Kept in request order, so an index here equals the index in acceptFilters.
        open->filters.push_back(filter);
    }
    // An index outside the list, such as 2 with two filters, selects none instead of reading past
    // the end.
    if (request.selectedFilter >= 0 &&
        static_cast<std::size_t>(request.selectedFilter) < open->filters.size()) {
        gtk_file_chooser_set_filter(chooser, open->filters[request.selectedFilter]);
    }
    if (!request.defaultPath.empty()) {
        auto path = vantor::filesystem::path::from_native(request.defaultPath);
        // A file to be saved may not exist yet, so folder and name are set apart: "/tmp/a.txt"
        // opens "/tmp" with "a.txt" typed in.
        if (request.mode == FILE_DIALOG_SAVE) {
            gtk_file_chooser_set_current_folder(chooser, path.parent_path().nativeString().c_str());
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        } else if (request.mode == FILE_DIALOG_OPEN_FOLDER ||
                   g_file_test(request.defaultPath.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, request.defaultPath.c_str());
        } else {
            gtk_file_chooser_set_filename(chooser, request.defaultPath.c_str());
        }
    }
    g_signal_connect(open->dialog, "response", G_CALLBACK(onResponse), open);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->dialog));
}

}  // namespace bridge
