// The launcher's error texts in words. Every text the launcher's calls can
// answer with has a sentence here; the text itself, with its details, stays
// available behind the sentence.
(function () {
  'use strict';

  var Vantor = window.Vantor = window.Vantor || {};

  var messages = {
    'LAUNCHER_UNAVAILABLE': 'The launcher is not connected to this page.',
    'METHOD_NOT_AVAILABLE': 'This launcher does not offer that action.',
    // The legacy account and its security questions.
    'INVALID_RESPONSE': 'The account service gave an answer the launcher cannot read. Try again later.',
    'INVALID_CREDENTIALS': 'The user name or the password is not right.',
    'CONNECTION_OFFLINE': 'The account service cannot be reached. Check your connection and try again.',
    'NO_USER_SELECTED': 'No account is chosen. Sign in or choose an account first.',
    'NO_SUCH_USER': 'That account is no longer signed in here. Sign in again.',
    'QUESTIONS_NOT_READY': 'The security questions are not loaded yet. Sign in again to see them.',
    'RESULT_INDETERMINATE': 'The account service could not say whether this location is confirmed. Try again later.',
    'INVALID_ANSWERS': 'At least one answer is not right. Check your answers and try again.',
    'CONNECTION_FAILED': 'The answers could not be sent to the account service. Check your connection and try again.',
    // Starting a game.
    'start.warning.circular_dependency':
        'This version refers back to itself through the versions it inherits from.',
    'start.warning.launcher_is_old':
        'This version needs a newer launcher. Update the launcher and try again.',
    'start.warning.unknown_parent':
        'This version inherits from a version that is not known.',
    'game_starter.will_not_work.description':
        'The game cannot start on this computer with the chosen settings.',
    'NO_SUCH_APPLICATION': 'The game\'s program is missing. Repair the game and try again.',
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
    'CANT_WRITE_FILE': 'A file could not be written.',
    // Skins and capes.
    'No selected user': 'Sign in to choose skins and capes.',
    'Profile id was empty': 'This account has no game profile to wear a skin.',
    'Invalid profile id': 'The account\'s game profile is not one the account service knows.',
    'SKINS_REQUEST_FAILED': 'The skins could not be loaded from the account service.',
    'CAPES_REQUEST_FAILED': 'The capes could not be loaded from the account service.',
    'Missing NetQueue!!': 'The launcher is closing and cannot reach the account service now.',
    'Failed to retrieve capes for profile': 'The capes could not be loaded from the account service.',
    'Failed to deserialize profile cape list': 'The account service\'s list of capes could not be read.',
    'Failed to retrieve cape': 'A cape\'s picture could not be loaded.',
    'Can\'t delete custom skin': 'That skin is no longer in your list.',
    'Invalid skin image': 'The skin is not a PNG picture.',
    'Failed to upload skin': 'The skin could not be sent to the account service.',
    'Failed to set cape': 'The cape could not be changed at the account service.',
    'No skin manager': 'This launcher does not offer skins.',
    // The second game and its downloads.
    'Failed to launch product': 'The game could not be started.',
    'Failed to install product': 'The game could not be installed.',
    'Failed to remove product': 'The game could not be removed.',
    'Failed to update product info': 'The launcher could not look for updates of the game.',
    'Failed to repair product': 'The game could not be repaired.',
    'Failed to pause product download': 'The download could not be paused.',
    'Failed to resume product download': 'The download could not be resumed.',
    'Failed to cancel product download': 'The download could not be cancelled.',
    'Fail': 'That download is no longer known to the launcher.',
    'Failed': 'A newer request of the same kind took this one\'s place.',
    'UpdatingInfo error': 'The game\'s release information could not be loaded. Check your connection.',
    'RemoveProduct error': 'The game could not be removed completely.',
    'superseded': 'A newer request for the game took the place of this one.',
    'close the game first': 'Close the game first: its files cannot be repaired or removed while it runs.',
    'The installation had ended before it could take the request':
        'The installation had already ended, so there was nothing left to pause, resume or cancel.',
    'LIBRARY_FOLDER_MISSING': 'That folder does not exist. Choose an existing folder.',
    'LIBRARY_FOLDER_NOT_A_FOLDER': 'That is a file, not a folder. Choose a folder.',
    // Launch configurations, game instances, files and the Xbox sign-in.
    'No Java game controller': 'This launcher does not offer the Java game.',
    'No such configuration': 'That launch configuration no longer exists.',
    'No such game instance': 'That game is no longer in the list.',
    'Removing instances is only allowed if it has failed to launch, update or install or if it has crashed':
        'A game can be taken off the list only after it ended, failed or crashed.',
    'UNABLE_TO_OPEN_DIRECTORY': 'The folder could not be opened.',
    'UNABLE_TO_OPEN_FILE': 'The file could not be opened.',
    'INVALID_FILE_EXTENSION': 'That kind of file is not opened from the launcher.',
    'Failed to sign in': 'The Xbox sign-in did not finish. Try again.'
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

  function known(key) {
    return Object.prototype.hasOwnProperty.call(messages, key);
  }

  // The key a text starts with: the whole text, or what stands before its
  // first line break, colon, bracket or quoted name.
  function keyOf(text) {
    if (known(text)) {
      return text;
    }
    var cuts = ['\n', ':', '(', ' \'', ' by '];
    for (var i = 0; i < cuts.length; i += 1) {
      var at = text.indexOf(cuts[i]);
      var key = at > 0 ? text.substring(0, at).trim() : '';
      if (key && known(key)) {
        return key;
      }
    }
    return undefined;
  }

  // A launcher text in words: {sentence, detail, known}. The detail is the
  // text as the launcher gave it, for whoever wants to look closer; it is
  // empty when it says no more than the sentence.
  Vantor.explain = function (text) {
    if (text === undefined || text === null) {
      return {sentence: '', detail: '', known: true};
    }
    text = String(text);
    var inner = text;
    // A remembered failure carries the failure's own text.
    if (inner.indexOf('Cached: ') === 0) {
      inner = inner.substring(8);
    }
    var key = keyOf(inner);
    if (key === undefined) {
      return {sentence: text, detail: '', known: false};
    }
    return {sentence: messages[key], detail: text, known: true};
  };

  Vantor.translate = function (text) {
    return Vantor.explain(text).sentence;
  };

  Vantor.stateName = function (state) {
    return Object.prototype.hasOwnProperty.call(states, state) ? states[state] : String(state);
  };

  // One launch error record in words: the kind's sentence, and as detail
  // the kind's code, file, address and the system's own words.
  Vantor.explainLaunchError = function (error) {
    var lines = [String(error.error)];
    if (error.file && (error.file.path || error.file.filename)) {
      lines.push('File: ' + (error.file.path || error.file.filename));
    }
    if (error.url) {
      lines.push('Address: ' + error.url);
    }
    if (error.name) {
      lines.push('Name: ' + error.name);
    }
    if (error.details) {
      lines.push('Details: ' + error.details);
    }
    return {sentence: Vantor.translate(error.error), detail: lines.join('\n'), known: true};
  };

  Vantor.describeLaunchError = function (error) {
    return Vantor.explainLaunchError(error).sentence;
  };
}());
