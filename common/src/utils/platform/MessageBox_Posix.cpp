// The message box as a GTK dialog. GTK belongs to one thread: the dialog is
// shown only by a thread that can take GLib's default main context (the one
// that runs it, or any while nobody does); every other caller, and every
// process without a display, writes to standard error instead.

#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "common/src/utils/platform/SystemQueries.h"

namespace platform {

namespace {

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

bool dialogsWanted() {
    const char* off = std::getenv(kNoDialogsVariable);
    return (off == nullptr || off[0] == '\0') && hasDisplay();
}

bool showDialog(const std::string& text, const std::string& title) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        return false;
    }
    bool shown = false;
    if (gtk_init_check(nullptr, nullptr)) {
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // Let the window go from the screen before the caller goes on.
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
        shown = true;
    }
    g_main_context_release(context);
    return shown;
}

}  // namespace

void showMessageBox(std::string_view text, std::string_view title) {
    if (dialogsWanted() && showDialog(std::string(text), std::string(title))) {
        return;
    }
    std::cerr << title << ": " << text << std::endl;
}

}  // namespace platform
