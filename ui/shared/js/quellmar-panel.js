// The second game's launcher: sign-in and sign-out with the Xbox account
// (gamertag and picture), install, update, repair, remove, play, pause,
// resume and cancel with progress, the library folder, locale and channel,
// and the notice of a launcher update. Vantor.QuellmarPanel.mount(root)
// builds it inside root.
(function () {
  'use strict';

  var Vantor = window.Vantor = window.Vantor || {};
  var el = Vantor.el;
  var BUSY = ['UpdateProductInfo', 'InstallProduct', 'PauseInstall', 'ResumeInstall', 'CancelInstall',
              'LaunchProduct', 'RepairProduct', 'RemoveProduct'];

  function button(id, text, onclick, extra) {
    var attributes = {id: id, type: 'button', text: text, onclick: onclick};
    Object.keys(extra || {}).forEach(function (key) { attributes[key] = extra[key]; });
    return el('button', attributes);
  }

  function field(label, input) {
    return el('label', {'class': 'field'}, [el('span', {text: label}), input]);
  }

  // ---- account ---------------------------------------------------------

  function buildAccount(root) {
    var notice = el('div', {id: 'quellmar-account-notice', 'class': 'notices'});
    var card = el('div', {id: 'quellmar-account', 'class': 'card account'});

    function show(result) {
      var user = result && result.value;
      Vantor.clear(card);
      if (user) {
        card.appendChild(el('img', {id: 'quellmar-gamerpic', 'class': 'gamerpic', src: user.gamerPic,
                                    alt: user.gamertag}));
        card.appendChild(el('span', {id: 'quellmar-gamertag', 'class': 'gamertag', text: user.gamertag}));
        card.appendChild(button('quellmar-sign-out', 'Sign out', function () {
          Vantor.call('xalSignOut').then(function () { show(null); },
                                         function (error) { Vantor.showError(notice, error); });
        }));
      } else {
        card.appendChild(el('span', {'class': 'gamertag', text: 'Not signed in'}));
        card.appendChild(button('quellmar-sign-in', 'Sign in with your Xbox account', function () {
          Vantor.notice(notice, 'info', 'Finish the sign-in in the window that opened.');
          Vantor.call('xalSignIn').then(function (signedIn) {
            Vantor.notice(notice, '', '');
            show(signedIn);
          }, function (error) { Vantor.showError(notice, error); });
        }, {'class': 'primary'}));
      }
      card.setAttribute('data-signed-in', user ? 'true' : 'false');
    }

    root.appendChild(el('section', {id: 'quellmar-account-section'}, [card, notice]));
    show(null);
    // The start-up sign-in's result is handed out once: a page loaded again
    // (or before the sign-in started) gets an error and shows who signs in next.
    if (Vantor.has('getInitialXalUserData')) {
      Vantor.call('getInitialXalUserData').then(show, function () {}).then(function () {
        card.setAttribute('data-initial-user', 'known');
      });
    }
  }

  // ---- products ----------------------------------------------------------

  // "3.2 MB" for a size in bytes; a size that would show as 0.0 says so.
  function megabytes(bytes) {
    var size = Math.abs(Number(bytes) || 0) / 1048576;
    return size < 0.05 ? 'less than 0.1 MB' : size.toFixed(1) + ' MB';
  }

  function pendingText(product) {
    var pending = product.pendingUpdate;
    var kind = pending.isRepair ? 'A repair' : product.isInstalled ? 'An update' : 'A download';
    var bytes = pending.changeInBytes !== undefined ? Number(pending.changeInBytes)
                                                    : Number(pending.changeInMB) * 1048576;
    return kind + (bytes < 0 ? ' that frees ' : ' of ') + megabytes(bytes) + ' is waiting.';
  }

  function instanceOf(productId) {
    var found;
    (Vantor.model('gameInstances').instances || []).forEach(function (instance) {
      if (instance.productId === productId) {
        found = instance;
      }
    });
    return found;
  }

  function buildProducts(root) {
    var notice = el('div', {id: 'quellmar-products-notice', 'class': 'notices'});
    var list = el('div', {id: 'quellmar-products'});

    function act(promise) {
      checking = {};
      promise.catch(function (error) { Vantor.showError(notice, error); });
    }

    // Products whose "Check for updates" was pressed: 'asked', then
    // 'answer-pending' once the launcher took the request, 'answered' with
    // the next change of the product's record (or 'seen' while its state says
    // it is looking); when it is done the page says what it found.
    var checking = {};
    // Products whose Remove waits for the person's confirmation.
    var confirmingRemoval = {};

    function reportCheck(product, changed) {
      var id = product.productId;
      if (!checking[id]) {
        return;
      }
      if (checking[id] === 'answer-pending' && changed === 'productInfo') {
        checking[id] = 'answered';
      }
      if (BUSY.indexOf(product.state) >= 0) {
        checking[id] = 'seen';
        return;
      }
      if (checking[id] === 'seen' || checking[id] === 'answered' || checking[id] === 'reported') {
        // The record may change more than once as the look ends: the words
        // follow it until the next action.
        checking[id] = 'reported';
        if (product.pendingUpdate && !product.pendingUpdate.isRepair) {
          Vantor.notice(notice, 'info', 'An update of ' + product.pendingUpdate.changeInMB + ' MB is ready.');
        } else {
          Vantor.notice(notice, 'success', 'The game is up to date.');
        }
      }
    }

    function productCard(product) {
      var id = product.productId;
      var instance = instanceOf(id);
      var download = instance && instance.downloadId ? (Vantor.model('downloads').pool || {})[instance.downloadId] : undefined;
      var busy = BUSY.indexOf(product.state) >= 0;
      var shown = busy ? product.state : (product.isInstalled ? 'Installed' : 'NotInstalled');
      var rows = [el('div', {'class': 'row'}, [
        el('h2', {'class': 'grow', text: product.productTitle || id}),
        el('span', {'class': 'state state-' + shown, 'data-state': product.state, id: 'quellmar-state-' + id,
                    text: busy ? Vantor.stateName(product.state)
                               : (product.isInstalled ? 'Installed' : 'Not installed')})
      ])];
      if (download && ['Preparing', 'Downloading', 'Paused', 'Finalizing'].indexOf(download.state) >= 0) {
        // The bar is the whole operation's progress; the bytes are the download's alone.
        var figures = [Vantor.progressBar(download.progress, Vantor.stateName(download.state) + ': overall')];
        if (Number(download.totalBytes) > 0) {
          figures.push(el('p', {'class': 'hint', id: 'quellmar-downloaded-' + id,
                                text: 'Downloaded ' + Vantor.formatBytes(download.currentBytes) + ' of ' +
                                      Vantor.formatBytes(download.totalBytes)}));
        }
        rows.push(el('div', {id: 'quellmar-progress-' + id, 'data-download-state': download.state}, figures));
      }
      if (download && download.error) {
        var explained = Vantor.explain(download.error);
        rows.push(Vantor.message('div', {'class': 'error-text'}, explained.sentence, explained.detail));
      }
      if (instance) {
        (instance.errors || []).forEach(function (error) {
          rows.push(Vantor.launchErrorLine(error));
        });
        if (instance.state === 'Running' || instance.state === 'Crashed' || instance.state === 'LaunchFailed') {
          rows.push(el('p', {'class': 'hint', 'data-instance-state': instance.state,
                             text: 'Game: ' + Vantor.stateName(instance.state)}));
        }
      }
      var downloading = download && ['Preparing', 'Downloading', 'Finalizing'].indexOf(download.state) >= 0;
      var paused = download && download.state === 'Paused';
      // Once the download runs or is paused, the progress says what is left.
      if (product.pendingUpdate && !downloading && !paused) {
        rows.push(el('p', {'class': 'notice notice-info', id: 'quellmar-pending-' + id,
                           text: pendingText(product)}));
      }
      var actions = [];
      if (downloading) {
        actions.push(button('quellmar-pause-' + id, 'Pause', function () {
          act(Vantor.call('pauseDownload', download.id));
        }));
      }
      if (paused) {
        actions.push(button('quellmar-resume-' + id, 'Resume', function () {
          act(Vantor.call('resumeDownload', download.id));
        }, {'class': 'primary'}));
      }
      if (downloading || paused) {
        actions.push(button('quellmar-cancel-' + id, 'Cancel', function () {
          act(Vantor.call('cancelDownload', download.id));
        }));
      }
      if (!busy && !downloading && !paused) {
        if (!product.isInstalled) {
          actions.push(button('quellmar-install-' + id, 'Install', function () {
            act(Vantor.call('installProduct', id));
          }, {'class': 'primary'}));
        } else {
          if (product.pendingUpdate && !product.pendingUpdate.isRepair) {
            actions.push(button('quellmar-update-' + id, 'Update', function () {
              act(Vantor.call('installProduct', id));
            }, {'class': 'primary'}));
          }
          // A running game's files are neither repaired nor removed.
          var running = !!instance && instance.state === 'Running';
          actions.push(button('quellmar-play-' + id, 'Play', function () {
            act(Vantor.call('launchProduct', id));
          }, {'class': 'primary', disabled: running}));
          actions.push(button('quellmar-repair-' + id, 'Repair', function () {
            act(Vantor.call('repairProduct', id));
          }, {disabled: running}));
          actions.push(button('quellmar-check-' + id, 'Check for updates', function () {
            checking[id] = 'asked';
            Vantor.notice(notice, 'info', 'Looking for updates...');
            Vantor.call('updateProductInfo', id).then(function () {
              // The look runs after this answer: the next change of the
              // product's record is its outcome.
              if (checking[id] === 'asked') {
                checking[id] = 'answer-pending';
              }
            }, function (error) {
              delete checking[id];
              Vantor.showError(notice, error);
            });
          }));
          actions.push(button('quellmar-remove-' + id, 'Remove', function () {
            confirmingRemoval[id] = true;
            render();
          }, {disabled: running || !!confirmingRemoval[id]}));
        }
      }
      rows.push(el('div', {'class': 'row'}, actions));
      if (confirmingRemoval[id] && product.isInstalled && !busy) {
        // Removal deletes the game's files; the saved games are not among them.
        rows.push(el('div', {'class': 'notice notice-info confirm', id: 'quellmar-remove-confirm-' + id}, [
          el('p', {text: 'Remove ' + (product.productTitle || id) + ' from this computer? ' +
                         'Its files are deleted; your saved games are kept.'}),
          el('div', {'class': 'row'}, [
            button('quellmar-remove-yes-' + id, 'Yes, remove it', function () {
              delete confirmingRemoval[id];
              render();
              act(Vantor.call('removeProduct', id, false));
            }, {'class': 'danger'}),
            button('quellmar-remove-no-' + id, 'Keep it', function () {
              delete confirmingRemoval[id];
              render();
            })
          ])
        ]));
      } else {
        delete confirmingRemoval[id];
      }
      return el('div', {'class': 'card product', 'data-product': id}, rows);
    }

    function render(changed) {
      var products = Vantor.model('productInfo').products || {};
      Vantor.clear(list);
      var ids = Object.keys(products);
      if (!ids.length) {
        list.appendChild(el('p', {'class': 'hint', text: 'Looking for the game...'}));
      }
      ids.forEach(function (id) {
        reportCheck(products[id], changed);
        list.appendChild(productCard(products[id]));
      });
    }

    root.appendChild(el('section', {id: 'quellmar-products-section'}, [notice, list]));
    Vantor.watch(['productInfo', 'downloads', 'gameInstances'], render);
  }

  // ---- settings ---------------------------------------------------------

  function buildSettings(root) {
    var notice = el('div', {id: 'quellmar-settings-notice', 'class': 'notices notices-line'});
    var folder = el('input', {id: 'quellmar-library-dir', type: 'text', placeholder: 'The launcher\'s own folder'});
    var locale = el('select', {id: 'quellmar-locale'});
    var channel = el('select', {id: 'quellmar-channel'});

    function set(method, value) {
      Vantor.call(method, value).then(function () {
        Vantor.notice(notice, 'success', 'Saved.');
      }, function (error) { Vantor.showError(notice, error); });
    }

    var choose = button('quellmar-library-choose', 'Choose...', function () {
      try {
        window.TVLauncher.openFileDialog({
          mode: 'open_folder', title: 'Library folder', path: folder.value,
          onSuccess: function (paths) {
            if (paths && paths.length) {
              folder.value = paths[0];
              set('setProductLibraryDir', paths[0]);
            }
          },
          onCancelled: function () {}
        });
      } catch (error) {
        Vantor.showError(notice, error);
      }
    });
    var apply = button('quellmar-library-save', 'Use this folder', function () {
      set('setProductLibraryDir', folder.value);
    });
    locale.addEventListener('change', function () { set('setLocale', locale.value); });
    channel.addEventListener('change', function () { set('setChannel', channel.value); });

    // One entry per choice: "en-US" and "en-us" name the same language.
    function fillSelect(select, options, current) {
      Vantor.clear(select);
      var seen = {};
      if (current) {
        seen[current.toLowerCase()] = true;
        select.appendChild(el('option', {value: current, text: current, selected: true}));
      }
      options.forEach(function (option) {
        if (option === undefined || option === null || seen[String(option).toLowerCase()]) {
          return;
        }
        seen[String(option).toLowerCase()] = true;
        select.appendChild(el('option', {value: option, text: option || 'System default',
                                         selected: option === current}));
      });
      select.value = current || '';
    }

    function render() {
      var settings = Vantor.model('launcherSettings');
      if (document.activeElement !== folder) {
        folder.value = settings.productLibraryDir || '';
      }
      var languages = Vantor.model('systemInfo').languages || [];
      fillSelect(locale, [''].concat(languages, ['en-US', 'de-DE', 'fr-FR', 'sv-SE']),
                 settings.locale || '');
      var channels = ['release'].concat(Vantor.model('versions').availableChannels || [],
                                        settings.customChannels || [], [settings.channel]);
      fillSelect(channel, channels, settings.channel || 'release');
    }

    root.appendChild(el('section', {id: 'quellmar-settings', 'class': 'card'}, [
      el('div', {'class': 'row card-head'}, [el('h2', {'class': 'grow', text: 'Settings'}), notice]),
      el('div', {'class': 'row'}, [field('Library folder', folder), choose, apply]),
      field('Language', locale),
      el('p', {'class': 'hint', id: 'quellmar-locale-hint',
               text: 'The language is kept for the game; the launcher\'s own pages are in English.'}),
      field('Channel', channel)
    ]));
    Vantor.watch(['launcherSettings', 'systemInfo', 'versions'], render);
  }

  // The launcher's own update: asked once at start.
  function buildUpdateNotice(root) {
    var area = el('div', {id: 'launcher-update', 'class': 'notices'});
    root.insertBefore(area, root.firstChild);
    if (!Vantor.has('checkForUpdates')) {
      return;
    }
    Vantor.call('checkForUpdates').then(function (result) {
      if (result && result.value) {
        Vantor.notice(area, 'info', 'A new version of the launcher is ready. Close and start the ' +
                                    'launcher again to use it.');
      }
    }, function () {});
  }

  Vantor.QuellmarPanel = {
    mount: function (root) {
      buildAccount(root);
      buildProducts(root);
      buildSettings(root);
    },
    mountUpdateNotice: buildUpdateNotice
  };
}());
