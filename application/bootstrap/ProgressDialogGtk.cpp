// The progress dialog of the helper process; everything here runs on the
// helper's only thread, inside GTK's main loop.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "application/bootstrap/HelperProgressWindow.h"

namespace bootstrap {
namespace {

// The widgets the input commands change, and the id of the pulse timer, where 0 means that no
// timer runs. The callbacks hold a plain pointer to it, so it must outlive the main loop.
struct Dialog {
    GtkWidget* window = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* detail = nullptr;
    guint pulse = 0;
};

gboolean pulseBar(gpointer data) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<Dialog*>(data)->bar));
    return G_SOURCE_CONTINUE;
}

// Carries out one command: S sets the status line, D the detail line, P the percentage and M the
// indeterminate mode. Unknown letters are ignored.
void apply(Dialog& dialog, char command, const std::string& value) {
    switch (command) {
        case 'S':
            gtk_label_set_text(GTK_LABEL(dialog.status), value.c_str());
            break;
        case 'D':
            gtk_label_set_text(GTK_LABEL(dialog.detail), value.c_str());
            break;
        case 'P':
            // The percentage is cut to a whole number before it is scaled: "42.7" becomes 42 and
            // then 0.42. Text that is not a number counts as 0.
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(dialog.bar),
                                          static_cast<int>(std::atof(value.c_str())) / 100.0);
            break;
        case 'M':
            // A repeated "1" must not start a second timer, as only one id is kept and the first
            // could no longer be stopped. Any value other than "1" stops the pulse, and the id
            // goes back to 0 so that a source is not removed twice.
            if (value == "1" && dialog.pulse == 0) {
                dialog.pulse = g_timeout_add(100, pulseBar, &dialog);
            } else if (value != "1" && dialog.pulse != 0) {
                g_source_remove(dialog.pulse);
                dialog.pulse = 0;
            }
            break;
        default:
            break;
    }
}

// Reads one line per call. The end of the input or a read error ends the main loop and with it the
// dialog, so the dialog lives as long as the other side keeps the pipe open.
gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& dialog = *static_cast<Dialog*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    // No complete line is there yet; the watch stays and tries again later.
    if (status == G_IO_STATUS_AGAIN) {
        return G_SOURCE_CONTINUE;
    }
    if (status != G_IO_STATUS_NORMAL || line == nullptr) {
        g_free(line);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string text(line, length);
    g_free(line);
    // The line comes with its terminator, which would otherwise show up in the labels.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (!text.empty()) {
        // The value starts at the third character and the second is skipped unread: "S Hello"
        // gives S with "Hello", and a bare "S" gives an empty value, which clears the label.
        apply(dialog, text[0], text.size() > 2 ? text.substr(2) : std::string());
    }
    return G_SOURCE_CONTINUE;
}

// Cancel and the close box hide the dialog; the update goes on.
gboolean hideOnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_widget_hide(widget);
    // TRUE stops GTK from destroying the window, so the widgets in Dialog stay valid for commands
    // that still arrive.
    return TRUE;
}

void hideOnCancel(GtkButton*, gpointer data) {
    gtk_widget_hide(static_cast<GtkWidget*>(data));
}

}  // namespace

// Returns 1 when GTK cannot start, for example without a usable display, and 0 once the input has
// ended.
int runProgressDialog() {
    if (!gtk_init_check(nullptr, nullptr)) {
        return 1;
    }
    Dialog dialog;
    dialog.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(dialog.window), "Tarvelund Updater");
    gtk_window_set_position(GTK_WINDOW(dialog.window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog.window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(dialog.window), 380, -1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    dialog.status = gtk_label_new("..wrong..");
    gtk_label_set_xalign(GTK_LABEL(dialog.status), 0);
    dialog.bar = gtk_progress_bar_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    dialog.detail = gtk_label_new("Updating Tarvelund");
    gtk_label_set_xalign(GTK_LABEL(dialog.detail), 0);
    // A long file name is shortened in the middle, keeping its start and end readable, instead of
    // widening the window.
    gtk_label_set_ellipsize(GTK_LABEL(dialog.detail), PANGO_ELLIPSIZE_MIDDLE);
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    gtk_box_pack_start(GTK_BOX(row), dialog.detail, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(row), cancel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), dialog.status, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), dialog.bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(dialog.window), box);
    g_signal_connect(dialog.window, "delete-event", G_CALLBACK(hideOnDelete), nullptr);
    g_signal_connect(cancel, "clicked", G_CALLBACK(hideOnCancel), dialog.window);

    // Descriptor 0 is standard input, where the commands arrive. Watching for hang-up and errors
    // as well lets onInput notice that the writer has gone and end the loop.
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput,
                   &dialog);
    gtk_widget_show_all(dialog.window);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}

}  // namespace bootstrap
