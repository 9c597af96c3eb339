// The message box on a display: a dialog with the text under its title that
// stays until it is answered, or standard error where a dialog must not be
// shown.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "common/src/utils/platform/SystemQueries.h"
#include "tests/fixtures/xvfb/XvfbDisplay.h"

namespace {

// Filled by answerDialog while the dialog's loop runs, and read by the test after showMessageBox
// has returned.
struct SeenDialog {
    std::string title;
    std::string text;
    bool answered = false;
};

// Answers the first message dialog on the screen with OK.
gboolean answerDialog(gpointer data) {
    auto& seen = *static_cast<SeenDialog*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        // A dialog exists before it is on the screen. Unmapped ones are passed over, and the next
        // tick of the timer looks again.
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(window)) {
            gchar* text = nullptr;
            g_object_get(window, "text", &text, nullptr);
            // g_object_get hands out a copy that has to be freed, and a std::string must not be
            // built from null.
            seen.text = text != nullptr ? text : "";
            g_free(text);
            seen.title = gtk_window_get_title(GTK_WINDOW(window));
            seen.answered = true;
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
            break;
        }
    }
    // The caller owns the list but not the windows in it, so only the list is freed.
    g_list_free(windows);
    return seen.answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Lets dialogs appear during one test by clearing the variable that forbids them. Setting it again
// afterwards keeps later tests in this process from waiting for an answer that nobody gives.
class MessageBoxDialog : public ::testing::Test {
protected:
    void SetUp() override {
        test_fixtures::ensureXvfbDisplay();
        ::unsetenv(platform::kNoDialogsVariable);
    }
    void TearDown() override { ::setenv(platform::kNoDialogsVariable, "1", 1); }
};

TEST_F(MessageBoxDialog, ShowsTheTextUnderItsTitleUntilAnswered) {
    SeenDialog seen;
    // Polls the screen from inside the dialog's own loop, until it is mapped.
    g_timeout_add(10, answerDialog, &seen);
    testing::internal::CaptureStderr();
    platform::showMessageBox("The launcher could not start.", "Launcher");
    // The text goes to one place only: with a dialog shown, standard error stays empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(seen.answered);
    EXPECT_EQ(seen.title, "Launcher");
    EXPECT_EQ(seen.text, "The launcher could not start.");
}

TEST_F(MessageBoxDialog, GoesToStandardErrorWhereNoDialogMayBeShown) {
    struct Case {
        const char* what;
        bool switchedOff;
        bool contextTaken;
    };
    for (const Case& c : {Case{"switched off", true, false},
                          Case{"GTK's context runs on another thread", false, true}}) {
        SCOPED_TRACE(c.what);
        if (c.switchedOff) {
            ::setenv(platform::kNoDialogsVariable, "1", 1);
        } else {
            ::unsetenv(platform::kNoDialogsVariable);
        }
        GMainContext* context = g_main_context_default();
        if (c.contextTaken) {
            // This thread now owns the default context, so the calling thread cannot acquire it to
            // run a dialog.
            ASSERT_TRUE(g_main_context_acquire(context));
        }
        testing::internal::CaptureStderr();
        // The owner of a context may acquire it again, so a call from this thread would not be
        // refused. The second case needs a different thread.
        std::thread caller([] { platform::showMessageBox("Network failure.", "Launcher"); });
        caller.join();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Launcher: Network failure.\n");
        if (c.contextTaken) {
            // Acquiring is counted, so it takes this release to make the context available to
            // other threads again.
            g_main_context_release(context);
        }
    }
}

}  // namespace
