#pragma once
// The names of the process messages between a launcher page's web process
// and the browser process. Constant data, any thread.

namespace bridge {

// Renderer to browser.
inline constexpr const char* kRunMethod = "RunMethod";
inline constexpr const char* kOpenFileDialog = "open_file_dialog";
inline constexpr const char* kRegisterLogListener = "register_game_instance_log_listener";
inline constexpr const char* kLog = "Log";

// Browser to renderer.
inline constexpr const char* kMethodResult = "MethodResult";
inline constexpr const char* kUpdateAppModel = "update_app_model";
inline constexpr const char* kOpenFileDialogCallback = "open_file_dialog_callback";
inline constexpr const char* kGameInstanceLog = "game_instance_log";

// File dialog modes as "open_file_dialog" carries them.
enum FileDialogMode {
    FILE_DIALOG_OPEN = 0,
    FILE_DIALOG_OPEN_MULTIPLE = 1,
    FILE_DIALOG_OPEN_FOLDER = 2,
    FILE_DIALOG_SAVE = 3,
};

}  // namespace bridge
