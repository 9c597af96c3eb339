// The launcher's message keys in words. Launch operations, skins and products
// answer with keys; everything else arrives as plain text and is shown as it
// is. A key followed by ":" and details keeps the details.
(function () {
  'use strict';

  var Vantor = window.Vantor = window.Vantor || {};

  var messages = {
    'LAUNCHER_UNAVAILABLE': 'The launcher is not connected to this page.',
    'METHOD_NOT_AVAILABLE': 'This launcher does not offer that action',
    'start.warning.circular_dependency':
        'This version refers back to itself through the versions it inherits from.',
    'start.warning.launcher_is_old':
        'This version needs a newer launcher. Update the launcher and try again.',
    'start.warning.unknown_parent':
        'This version inherits from a version that is not known.',
    'game_starter.will_not_work.description':
        'The game cannot start on this computer with the chosen settings.',
    'SKINS_REQUEST_FAILED': 'The skins could not be loaded from the account service.',
    'CAPES_REQUEST_FAILED': 'The capes could not be loaded from the account service.',
    'UNABLE_TO_START_APPLICATION': 'The game could not be started.',
    'CANT_READ_ASSET_INDEX': 'The game\'s asset index could not be read.',
    'CORRUPT_ASSET_INDEX': 'The game\'s asset index is damaged.',
    'CANT_CREATE_DIRECTORY': 'A folder could not be created.',
    'FAILED_TO_INSTALL_VERSION': 'The game version could not be installed.',
    'FAILED_TO_MOVE_DOWNLOAD': 'A downloaded file could not be put in place.',
    'CANT_EXTRACT_NATIVES': 'The game\'s native libraries could not be unpacked.',
    'INVALID_LIBRARY_ZIP': 'A library archive is damaged.',
    'CANT_COPY_FILE': 'A file could not be copied.',
    'GAME_MISSING': 'The game is not installed.',
    'JAVA_MISSING': 'No Java runtime was found.',
    'CANT_MONITOR_GAME_OUTPUT': 'The game\'s output cannot be followed.',
    'CANT_RUN_JAVA': 'The Java runtime could not be started.',
    'CANT_MONITOR_GAME': 'The running game cannot be watched.',
    'FAILED_TO_DOWNLOAD': 'A download failed.',
    'FAILED_TO_START_DOWNLOAD': 'A download could not be started.',
    'CANT_DELETE_CORRUPT_FILE': 'A damaged file could not be removed.',
    'CANT_ACCESS_FILE': 'A file could not be opened.',
    'INTERNAL_ERROR': 'Something went wrong inside the launcher.',
    'CANT_CREATE_TEMP_DIR': 'A temporary folder could not be created.',
    'CORRUPT_VERSION': 'The game version\'s description is damaged.',
    'LOG_CONFIG_NOT_A_FILE': 'The log configuration is not a file.',
    'LOG_CONFIG_NOT_SUPPORTED': 'The log configuration is not supported.',
    'INVALID_GAME_DIR': 'The game folder cannot be used.',
    'DOWNLOAD_HASH_MISMATCH': 'A downloaded file did not match its checksum.',
    'MISSING_FILES_OFFLINE': 'Files are missing and the launcher is offline.',
    'INVALID_MANIFEST': 'The release description is damaged.',
    'UNSUPPORTED_COMPRESSION': 'A download uses a compression the launcher cannot read.',
    'CANT_SET_PERMISSIONS': 'A file\'s permissions could not be set.',
    'CANT_MOVE_FILE': 'A file could not be moved.',
    'CANT_DELETE_FILE': 'A file could not be removed.',
    'CANT_CREATE_SYMLINK': 'A link could not be created.',
    'CANT_DECOMPRESS': 'A download could not be unpacked.',
    'CANT_RUN_PROGRAM': 'The program could not be started.',
    'CANT_WRITE_FILE': 'A file could not be written.'
  };

  var states = {
    Waiting: 'Waiting', Downloading: 'Downloading', LaunchFailed: 'Launch failed',
    Ready: 'Ready', Running: 'Running', Ended: 'Ended', Crashed: 'Crashed',
    InstallFailed: 'Install failed', UpdateFailed: 'Update failed', Cancelled: 'Cancelled',
    Paused: 'Paused', Idle: 'Idle', Preparing: 'Preparing', Finalizing: 'Finishing',
    Succeeded: 'Done', Errored: 'Failed', LocalOnly: 'Installed only here',
    OutOfDate: 'Update available', Unavailable: 'Unavailable',
    UpdateProductInfo: 'Checking', InstallProduct: 'Installing', PauseInstall: 'Pausing',
    ResumeInstall: 'Resuming', CancelInstall: 'Cancelling', LaunchProduct: 'Starting',
    RepairProduct: 'Repairing', RemoveProduct: 'Removing', NoAction: 'Idle'
  };

  Vantor.translate = function (text) {
    if (text === undefined || text === null) {
      return '';
    }
    text = String(text);
    if (Object.prototype.hasOwnProperty.call(messages, text)) {
      return messages[text];
    }
    var colon = text.indexOf(':');
    if (colon > 0) {
      var key = text.substring(0, colon);
      if (Object.prototype.hasOwnProperty.call(messages, key)) {
        return messages[key] + ' (' + text.substring(colon + 1).trim() + ')';
      }
    }
    return text;
  };

  Vantor.stateName = function (state) {
    return Object.prototype.hasOwnProperty.call(states, state) ? states[state] : String(state);
  };

  // One launch error record in words: its kind, file, address and details.
  Vantor.describeLaunchError = function (error) {
    var parts = [Vantor.translate(error.error)];
    if (error.file && (error.file.path || error.file.filename)) {
      parts.push('File: ' + (error.file.path || error.file.filename));
    }
    if (error.url) {
      parts.push('Address: ' + error.url);
    }
    if (error.details) {
      parts.push(Vantor.translate(error.details));
    }
    return parts.join(' — ');
  };
}());
