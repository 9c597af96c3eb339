// The Java game's launcher: sign-in with the legacy account (and the
// security questions), users and profiles, launch configurations, the
// version list, install and play with progress, game state and errors,
// settings and skins. Vantor.JavaPanel.mount(root) builds it inside root.
(function () {
  'use strict';

  var Vantor = window.Vantor = window.Vantor || {};
  var el = Vantor.el;
  var JAVA_PRODUCT = 'tarvelund-java';

  function values(map) {
    return Object.keys(map || {}).map(function (key) { return map[key]; });
  }

  function selectedUser() {
    var users = Vantor.model('users');
    return (users.userMap || {})[users.selectedUserId];
  }

  function selectedProfileId() {
    var user = selectedUser();
    return user ? user.selectedProfileId : undefined;
  }

  function javaInstances() {
    return (Vantor.model('gameInstances').instances || []).filter(function (instance) {
      return !instance.productId || instance.productId === JAVA_PRODUCT;
    });
  }

  function field(label, input) {
    return el('label', {'class': 'field'}, [el('span', {text: label}), input]);
  }

  function button(id, text, onclick, extra) {
    var attributes = {id: id, type: 'button', text: text, onclick: onclick};
    Object.keys(extra || {}).forEach(function (key) { attributes[key] = extra[key]; });
    return el('button', attributes);
  }

  // ---- account ---------------------------------------------------------

  function buildAccount(root) {
    var notice = el('div', {id: 'java-account-notice', 'class': 'notices'});
    var username = el('input', {id: 'java-username', type: 'text', autocomplete: 'username'});
    var password = el('input', {id: 'java-password', type: 'password', autocomplete: 'current-password'});
    var keep = el('input', {id: 'java-keep-signed-in', type: 'checkbox'});
    var form = el('form', {id: 'java-sign-in', 'class': 'card'}, [
      el('h2', {text: 'Sign in'}),
      field('User name or e-mail', username),
      field('Password', password),
      el('label', {'class': 'check'}, [keep, el('span', {text: 'Keep me signed in'})]),
      el('button', {id: 'java-sign-in-button', type: 'submit', text: 'Sign in'})
    ]);
    form.addEventListener('submit', function (event) {
      event.preventDefault();
      Vantor.notice(notice, 'info', 'Signing in...');
      Vantor.call('login', username.value, password.value, keep.checked).then(function (result) {
        password.value = '';
        form.hidden = true;
        Vantor.notice(notice, 'success', 'Signed in.');
        var user = result && result.user;
        if (user && user.userData && user.userData.id) {
          askSecurityQuestions(user.userData.id);
        }
      }, function (error) { Vantor.showError(notice, error); });
    });

    var questions = el('form', {id: 'java-security', 'class': 'card', hidden: true});
    questions.addEventListener('submit', function (event) {
      event.preventDefault();
      var answers = Array.prototype.slice.call(questions.querySelectorAll('input[data-question]'))
          .map(function (input) {
            return {id: Number(input.getAttribute('data-question')), answer: input.value};
          });
      Vantor.call('validateSecurityQuestions', answers).then(function () {
        questions.hidden = true;
        Vantor.notice(notice, 'success', 'Your location is confirmed.');
      }, function (error) { Vantor.showError(notice, error); });
    });

    function askSecurityQuestions(userId) {
      if (!Vantor.has('getSecurityQuestions')) {
        return;
      }
      Vantor.call('getSecurityQuestions', userId).then(function (state) {
        Vantor.clear(questions);
        if (!state || state.isSecure || !(state.securityQuestions || []).length) {
          questions.hidden = true;
          return;
        }
        questions.appendChild(el('h2', {text: 'Confirm it is you'}));
        questions.appendChild(el('p', {text: 'Answer your security questions to use this location.'}));
        state.securityQuestions.forEach(function (id) {
          questions.appendChild(field('Security question ' + id,
              el('input', {type: 'text', 'data-question': String(id), id: 'java-answer-' + id})));
        });
        questions.appendChild(el('button', {id: 'java-security-submit', type: 'submit', text: 'Confirm'}));
        questions.hidden = false;
      }, function (error) { Vantor.showError(notice, error); });
    }

    var users = el('div', {id: 'java-users', 'class': 'card'});
    function renderUsers() {
      var model = Vantor.model('users');
      var list = values(model.userMap);
      var current = selectedUser();
      form.hidden = !!current;
      Vantor.clear(users);
      users.hidden = list.length === 0;
      if (!list.length) {
        return;
      }
      users.appendChild(el('h2', {text: 'Accounts'}));
      if (model.offline) {
        users.appendChild(el('p', {'class': 'hint', id: 'java-offline', text: 'Offline'}));
      }
      var select = el('select', {id: 'java-user-select'}, list.map(function (user) {
        var id = user.userData.id;
        return el('option', {value: id, selected: id === model.selectedUserId,
                             text: user.userData.username || id});
      }));
      select.addEventListener('change', function () {
        Vantor.call('setSelectedUser', select.value).catch(function (e) { Vantor.showError(notice, e); });
      });
      users.appendChild(field('Account', select));
      if (current) {
        var profiles = el('select', {id: 'java-profile-select'}, (current.userProfiles || []).map(
            function (profile) {
              return el('option', {value: profile.id, selected: profile.id === current.selectedProfileId,
                                   text: profile.name});
            }));
        profiles.addEventListener('change', function () {
          Vantor.call('setSelectedUserProfile', profiles.value)
              .catch(function (e) { Vantor.showError(notice, e); });
        });
        users.appendChild(field('Profile', profiles));
        users.appendChild(el('p', {id: 'java-signed-in-as',
                                   text: 'Signed in as ' + (current.userData.username || current.userData.id)}));
      }
      users.appendChild(el('div', {'class': 'row'}, [
        button('java-add-account', 'Add another account', function () { form.hidden = false; }),
        current ? button('java-sign-out', 'Sign out', function () {
          Vantor.call('logout').catch(function (e) { Vantor.showError(notice, e); });
        }) : null
      ]));
    }

    root.appendChild(el('section', {id: 'java-account'}, [notice, users, form, questions]));
    Vantor.watch(['users'], renderUsers);
  }

  // ---- play ------------------------------------------------------------

  function configurationsById() {
    return Vantor.model('configurationData').profiles || {};
  }

  // The launcher's own configurations come without a name: they are named
  // after the kind of version they follow.
  var CONFIGURATION_TYPE_NAMES = {'latest-release': 'Latest release', 'latest-snapshot': 'Latest snapshot'};

  function configurationName(id, configuration) {
    return configuration.name || CONFIGURATION_TYPE_NAMES[configuration.type] || id;
  }

  function configurationLabel(id, configuration) {
    var version = configuration.lastVersionId;
    var shown = version && version !== configuration.type ? ' (' + version + ')' : '';
    return configurationName(id, configuration) + shown;
  }

  function buildPlay(root) {
    var notice = el('div', {id: 'java-play-notice', 'class': 'notices'});
    var select = el('select', {id: 'java-play-configuration'});
    // The game the last Play started: the play notice follows its state, so
    // that it tells what happened and goes away once it no longer holds.
    var watched = {newerThan: null, id: null, call: 'none'};

    function newestJavaInstanceId() {
      var newest = -1;
      javaInstances().forEach(function (instance) { newest = Math.max(newest, Number(instance.id)); });
      return newest;
    }

    function showPlayState() {
      if (watched.newerThan === null || watched.call === 'failed') {
        return;
      }
      var instance;
      javaInstances().forEach(function (candidate) {
        if (Number(candidate.id) > watched.newerThan &&
            (!instance || Number(candidate.id) > Number(instance.id))) {
          instance = candidate;
        }
      });
      if (!instance) {
        if (watched.call === 'done') {
          Vantor.notice(notice, 'success', 'The game has started.');
        }
        return;
      }
      watched.id = instance.id;
      var state = instance.state;
      var errors = instance.errors || [];
      if (state === 'Running') {
        Vantor.notice(notice, 'success', 'The game has started.');
      } else if (state === 'Ended' || state === 'Cancelled') {
        Vantor.notice(notice, '', '');
        watched.newerThan = null;
      } else if (state === 'Crashed') {
        Vantor.notice(notice, 'error', 'The game crashed. Its report is below.');
      } else if (state === 'LaunchFailed' || state === 'InstallFailed' || state === 'UpdateFailed') {
        if (errors.length) {
          var explained = Vantor.explainLaunchError(errors[errors.length - 1]);
          Vantor.notice(notice, 'error', explained.sentence, explained.detail);
        } else {
          Vantor.notice(notice, 'error', Vantor.stateName(state) + '.');
        }
      } else {
        Vantor.notice(notice, 'info', 'Preparing the game...');
      }
    }

    var play = button('java-play', 'Play', function () {
      if (!select.value) {
        Vantor.notice(notice, 'error', 'Create a launch configuration first.');
        return;
      }
      Vantor.remember('java.lastConfiguration', select.value);
      Vantor.notice(notice, 'info', 'Preparing the game...');
      watched = {newerThan: newestJavaInstanceId(), id: null, call: 'running'};
      var mine = watched;
      Vantor.call('downloadConfiguration', select.value, true).then(function () {
        if (watched === mine) {
          mine.call = 'done';
          showPlayState();
        }
      }, function (error) {
        if (watched === mine) {
          mine.call = 'failed';
          Vantor.showError(notice, error);
        }
      });
    }, {'class': 'primary'});
    var install = button('java-install', 'Install only', function () {
      Vantor.call('downloadConfiguration', select.value, false).then(function () {
        Vantor.notice(notice, 'success', 'The game is installed.');
      }, function (error) { Vantor.showError(notice, error); });
    });
    var instances = el('div', {id: 'java-instances'});
    var remembered;
    Vantor.recall('java.lastConfiguration').then(function (value) { remembered = value; renderChoices(); });

    function renderChoices() {
      var chosen = select.value || remembered;
      var all = configurationsById();
      Vantor.clear(select);
      Object.keys(all).forEach(function (id) {
        select.appendChild(el('option', {value: id, selected: id === chosen,
                                         text: configurationLabel(id, all[id])}));
      });
    }

    function renderInstances() {
      var downloads = Vantor.model('downloads').pool || {};
      Vantor.clear(instances);
      javaInstances().slice().reverse().forEach(function (instance) {
        var download = instance.downloadId ? downloads[instance.downloadId] : undefined;
        var rows = [el('div', {'class': 'row'}, [
          el('strong', {text: 'Game ' + instance.id}),
          el('span', {'class': 'state state-' + instance.state, 'data-state': instance.state,
                      text: Vantor.stateName(instance.state)})
        ])];
        if (download && (download.state === 'Downloading' || download.state === 'Preparing' ||
                         download.state === 'Finalizing')) {
          rows.push(Vantor.progressBar(download.progress,
              Vantor.formatBytes(download.currentBytes) + ' of ' + Vantor.formatBytes(download.totalBytes)));
        }
        (instance.errors || []).forEach(function (error) {
          rows.push(Vantor.launchErrorLine(error));
        });
        if (instance.crash) {
          rows.push(el('details', {'class': 'crash'}, [
            el('summary', {text: 'The game crashed (' + (instance.crash.versionId || 'unknown version') + ')'}),
            el('pre', {text: instance.crash.crashReport || instance.crash.crashReportFile || ''})
          ]));
        }
        rows.push(el('div', {'class': 'row'}, [
          button('java-log-' + instance.id, 'Show log', function () {
            Vantor.call('showLog', instance.id).catch(function (e) { Vantor.showError(notice, e); });
          }),
          instance.state === 'Running' ? null : button('java-clear-' + instance.id, 'Remove from list',
              function () {
                Vantor.call('clearInstance', instance.id).catch(function (e) { Vantor.showError(notice, e); });
              })
        ]));
        instances.appendChild(el('div', {'class': 'card instance', 'data-instance': String(instance.id)}, rows));
      });
    }

    root.appendChild(el('section', {id: 'java-play-tab', 'class': 'tab'}, [
      notice,
      el('div', {'class': 'card'}, [field('Launch configuration', select), el('div', {'class': 'row'}, [play, install])]),
      el('h2', {text: 'Games'}), instances
    ]));
    Vantor.watch(['configurationData'], renderChoices);
    Vantor.watch(['gameInstances', 'downloads'], renderInstances);
    Vantor.watch(['gameInstances'], showPlayState);
  }

  // ---- launch configurations --------------------------------------------

  function buildConfigurations(root) {
    var notice = el('div', {id: 'java-configurations-notice', 'class': 'notices'});
    var list = el('ul', {id: 'java-configuration-list', 'class': 'list'});
    var editing = null;
    var inputs = {
      name: el('input', {id: 'java-config-name', type: 'text'}),
      lastVersionId: el('select', {id: 'java-config-version'}),
      gameDir: el('input', {id: 'java-config-game-dir', type: 'text', placeholder: 'Default game folder'}),
      javaDir: el('input', {id: 'java-config-java', type: 'text', placeholder: 'The launcher\'s Java runtime'}),
      javaArgs: el('input', {id: 'java-config-java-args', type: 'text'}),
      width: el('input', {id: 'java-config-width', type: 'number', min: '0'}),
      height: el('input', {id: 'java-config-height', type: 'number', min: '0'})
    };
    var title = el('h2', {text: 'New configuration'});

    function readForm(base) {
      var configuration = JSON.parse(JSON.stringify(base || {type: 'custom'}));
      configuration.name = inputs.name.value;
      configuration.lastVersionId = inputs.lastVersionId.value || undefined;
      ['gameDir', 'javaDir', 'javaArgs'].forEach(function (key) {
        configuration[key] = inputs[key].value ? inputs[key].value : undefined;
      });
      var width = Number(inputs.width.value), height = Number(inputs.height.value);
      configuration.resolution = width > 0 && height > 0 ? {width: width, height: height} : undefined;
      return configuration;
    }

    function fill(id) {
      editing = id;
      var configuration = id ? configurationsById()[id] || {} : {};
      title.textContent = id ? 'Change "' + configurationName(id, configuration) + '"' : 'New configuration';
      inputs.name.value = configuration.name || '';
      inputs.lastVersionId.value = configuration.lastVersionId || '';
      inputs.gameDir.value = configuration.gameDir || '';
      inputs.javaDir.value = configuration.javaDir || '';
      inputs.javaArgs.value = configuration.javaArgs || Vantor.model('constants').defaultJVMArguments || '';
      inputs.width.value = configuration.resolution ? configuration.resolution.width : '';
      inputs.height.value = configuration.resolution ? configuration.resolution.height : '';
      save.textContent = id ? 'Save changes' : 'Create';
    }

    var save = button('java-config-save', 'Create', function () {
      var request = editing
          ? Vantor.call('updateConfiguration', editing, readForm(configurationsById()[editing]))
          : Vantor.call('createConfiguration', readForm());
      request.then(function (result) {
        Vantor.notice(notice, 'success', editing ? 'Saved.' : 'Created.');
        fill(result && result.id ? result.id : editing);
      }, function (error) { Vantor.showError(notice, error); });
    }, {'class': 'primary'});

    function renderVersions() {
      var chosen = inputs.lastVersionId.value;
      var versions = Vantor.model('gameVersions');
      Vantor.clear(inputs.lastVersionId);
      inputs.lastVersionId.appendChild(el('option', {value: '', text: 'Latest release'}));
      Object.keys(versions.versions || {}).sort().reverse().forEach(function (id) {
        inputs.lastVersionId.appendChild(el('option', {value: id, text: id, selected: id === chosen}));
      });
      inputs.lastVersionId.value = chosen;
    }

    function renderList() {
      var all = configurationsById();
      Vantor.clear(list);
      Object.keys(all).forEach(function (id) {
        list.appendChild(el('li', {'data-configuration': id}, [
          el('span', {'class': 'grow', text: configurationLabel(id, all[id])}),
          button('java-config-edit-' + id, 'Change', function () { fill(id); }),
          button('java-config-copy-' + id, 'Copy', function () {
            Vantor.call('duplicateConfiguration', id).then(function () {
              Vantor.notice(notice, 'success', 'Copied.');
            }, function (error) { Vantor.showError(notice, error); });
          }),
          button('java-config-delete-' + id, 'Delete', function () {
            Vantor.call('deleteConfiguration', id).then(function () {
              if (editing === id) {
                fill(null);
              }
              Vantor.notice(notice, 'success', 'Deleted.');
            }, function (error) { Vantor.showError(notice, error); });
          })
        ]));
      });
    }

    root.appendChild(el('section', {id: 'java-configurations-tab', 'class': 'tab'}, [
      notice, list,
      el('div', {'class': 'card', id: 'java-config-form'}, [
        title,
        field('Name', inputs.name), field('Version', inputs.lastVersionId),
        field('Game folder', inputs.gameDir), field('Java executable', inputs.javaDir),
        field('Java arguments', inputs.javaArgs),
        el('div', {'class': 'row'}, [field('Width', inputs.width), field('Height', inputs.height)]),
        el('div', {'class': 'row'}, [save, button('java-config-new', 'New', function () { fill(null); })])
      ])
    ]));
    Vantor.watch(['gameVersions'], renderVersions);
    Vantor.watch(['configurationData'], renderList);
    fill(null);
  }

  // ---- versions ---------------------------------------------------------

  function buildVersions(root) {
    var notice = el('div', {id: 'java-versions-notice', 'class': 'notices'});
    var table = el('tbody', {id: 'java-version-rows'});
    var details = el('pre', {id: 'java-version-details', 'class': 'details', hidden: true});
    function render() {
      var model = Vantor.model('gameVersions');
      var latest = model.latest || {};
      Vantor.clear(table);
      values(model.versions).sort(function (a, b) {
        return String(b.releaseTime || '').localeCompare(String(a.releaseTime || ''));
      }).forEach(function (version) {
        var marks = Object.keys(latest).filter(function (type) { return latest[type] === version.id; });
        table.appendChild(el('tr', {'data-version': version.id}, [
          el('td', {text: version.id + (marks.length ? ' (latest ' + marks.join(', ') + ')' : '')}),
          el('td', {text: version.type || ''}),
          el('td', {text: (version.releaseTime || '').substring(0, 10)}),
          el('td', {'class': 'state-' + version.status, text: Vantor.stateName(version.status)}),
          el('td', {}, [button('java-version-info-' + version.id, 'Details', function () {
            Vantor.call('requestFullVersionInfo', version.id).then(function (info) {
              details.hidden = false;
              details.textContent = JSON.stringify({id: info.id, type: info.type, mainClass: info.mainClass,
                                                    releaseTime: info.releaseTime, status: info.status,
                                                    inheritsFrom: info.inheritsFrom}, null, 2);
            }, function (error) { Vantor.showError(notice, error); });
          })])
        ]));
      });
    }
    root.appendChild(el('section', {id: 'java-versions-tab', 'class': 'tab'}, [
      notice,
      el('table', {'class': 'table'}, [
        el('thead', {}, [el('tr', {}, ['Version', 'Type', 'Released', 'Status', ''].map(function (name) {
          return el('th', {text: name});
        }))]),
        table
      ]),
      details
    ]));
    Vantor.watch(['gameVersions'], render);
  }

  // ---- skins ------------------------------------------------------------

  function buildSkins(root) {
    var notice = el('div', {id: 'java-skins-notice', 'class': 'notices'});
    var active = el('div', {id: 'java-active-skin', 'class': 'card'});
    var gallery = el('div', {id: 'java-skin-gallery', 'class': 'gallery'});
    var capes = el('div', {id: 'java-capes'});
    var name = el('input', {id: 'java-skin-name', type: 'text', placeholder: 'Name of the new skin'});
    var slim = el('input', {id: 'java-skin-slim', type: 'checkbox'});

    function refreshActive() {
      var profile = selectedProfileId();
      Vantor.clear(active);
      Vantor.clear(capes);
      if (!profile) {
        active.appendChild(el('p', {text: 'Sign in to choose the skin your profile wears.'}));
        return;
      }
      Vantor.call('getActiveSkin', profile).then(function (skin) {
        Vantor.clear(active);
        active.appendChild(el('h2', {text: 'Worn now'}));
        if (skin && skin.skinImage) {
          active.appendChild(el('img', {'class': 'skin', alt: skin.name || skin.id || 'skin', src: skin.skinImage}));
        }
        active.appendChild(el('p', {text: (skin && (skin.name || skin.id)) || 'Default skin'}));
      }, function (error) { Vantor.showError(notice, error); });
      Vantor.call('getCapes', profile).then(function (result) {
        (result && result.capes || []).forEach(function (cape) {
          capes.appendChild(el('figure', {'class': 'cape'}, [
            el('img', {src: cape.capeImage, alt: cape.alias || cape.id}),
            el('figcaption', {text: cape.alias || cape.id})
          ]));
        });
      }, function () {});
    }

    function skinCard(skin, custom) {
      var profile = selectedProfileId();
      return el('figure', {'class': 'card skin-card', 'data-skin': skin.id}, [
        skin.skinImage ? el('img', {'class': 'skin', src: skin.skinImage, alt: skin.name || skin.id}) : null,
        el('figcaption', {text: (skin.name || skin.id) + (skin.slim ? ' (slim)' : '')}),
        el('div', {'class': 'row'}, [
          profile ? button('java-skin-wear-' + skin.id, 'Wear', function () {
            Vantor.call('activateSkin', skin, profile).then(function () {
              Vantor.notice(notice, 'success', 'Your profile wears it now.');
              refreshActive();
            }, function (error) { Vantor.showError(notice, error); });
          }) : null,
          custom ? button('java-skin-delete-' + skin.id, 'Delete', function () {
            Vantor.call('deleteSkin', skin.id).catch(function (error) { Vantor.showError(notice, error); });
          }) : null
        ])
      ]);
    }

    function renderGallery() {
      var model = Vantor.model('skins');
      Vantor.clear(gallery);
      values(model.customSkins).forEach(function (skin) { gallery.appendChild(skinCard(skin, true)); });
      values(model.defaultSkins).forEach(function (skin) { gallery.appendChild(skinCard(skin, false)); });
    }

    var add = button('java-skin-add', 'Add a skin from a PNG file', function () {
      try {
        window.TVLauncher.openFileDialog({
          mode: 'read_file', title: 'Choose a skin', filters: ['.png'],
          onSuccess: function (path, content) {
            var skin = {skinImage: 'data:image/png;base64,' + content, slim: slim.checked};
            if (name.value) {
              skin.name = name.value;
            }
            Vantor.call('saveSkin', skin).then(function () {
              Vantor.notice(notice, 'success', 'Skin added.');
              name.value = '';
            }, function (error) { Vantor.showError(notice, error); });
          },
          onCancelled: function () {}
        });
      } catch (error) {
        Vantor.showError(notice, error);
      }
    });

    root.appendChild(el('section', {id: 'java-skins-tab', 'class': 'tab'}, [
      notice, active, capes,
      el('div', {'class': 'card'}, [field('Name', name),
        el('label', {'class': 'check'}, [slim, el('span', {text: 'Slim arms'})]), add]),
      gallery
    ]));
    Vantor.watch(['skins'], renderGallery);
    Vantor.watch(['users'], function (name) {
      if (name === 'users' || name === null) {
        renderGallery();
        refreshActive();
      }
    });
  }

  // ---- settings ---------------------------------------------------------

  var SETTINGS = [
    ['keepLauncherOpen', 'Keep the launcher open while the game runs',
     'When this is off, Play closes this window; the launcher ends when the game ends.'],
    ['showGameLog', 'Open the game\'s log when it starts'],
    ['crashAssistance', 'Help after a crash'],
    ['enableAnalytics', 'Send usage data'],
    ['enableSnapshots', 'Show test versions'],
    ['enableHistorical', 'Show old versions'],
    ['enableAdvanced', 'Show advanced options'],
    ['soundOn', 'Sounds']
  ];

  function buildSettings(root) {
    var notice = el('div', {id: 'java-settings-notice', 'class': 'notices notices-line'});
    var boxes = {};
    var rows = SETTINGS.map(function (entry) {
      var box = el('input', {type: 'checkbox', id: 'java-setting-' + entry[0]});
      boxes[entry[0]] = box;
      box.addEventListener('change', function () {
        var settings = JSON.parse(JSON.stringify(Vantor.model('configurationData').settings || {}));
        settings[entry[0]] = box.checked;
        Vantor.call('updateSettings', settings).then(function () {
          Vantor.notice(notice, 'success', 'Saved.');
        }, function (error) { Vantor.showError(notice, error); });
      });
      var label = el('label', {'class': 'check'}, [box, el('span', {text: entry[1]})]);
      return entry[2] ? el('div', {'class': 'setting'}, [
        label, el('p', {'class': 'hint setting-hint', id: 'java-setting-hint-' + entry[0], text: entry[2]})
      ]) : label;
    });
    var about = el('p', {id: 'java-about', 'class': 'hint'});
    function render() {
      var settings = Vantor.model('configurationData').settings || {};
      SETTINGS.forEach(function (entry) { boxes[entry[0]].checked = !!settings[entry[0]]; });
      var versions = Vantor.model('versions');
      var system = Vantor.model('systemInfo');
      about.textContent = 'Launcher ' + ((versions.core && versions.core.name) || '?') +
          ', bootstrap ' + ((versions.bootstrap && versions.bootstrap.name) || '?') +
          (system.workDir ? ', data in ' + system.workDir : '');
    }
    var quellmar = el('div', {id: 'java-quellmar-link', 'class': 'row'});
    if (Vantor.has('isQuellmarLauncherInstalled')) {
      Vantor.call('isQuellmarLauncherInstalled').then(function (result) {
        if (result && result.value) {
          quellmar.appendChild(button('java-run-quellmar', 'Open the Quellmar launcher', function () {
            Vantor.call('runQuellmarLauncher').catch(function (error) { Vantor.showError(notice, error); });
          }));
        }
      }, function () {});
    }
    root.appendChild(el('section', {id: 'java-settings-tab', 'class': 'tab'},
                        [notice, el('div', {'class': 'card'}, rows), quellmar, about]));
    Vantor.watch(['configurationData', 'versions', 'systemInfo'], render);
  }

  Vantor.JavaPanel = {
    mount: function (root) {
      var bar = el('nav', {'class': 'tabs', id: 'java-tabs'}, [
        ['java-play-tab', 'Play'], ['java-configurations-tab', 'Configurations'],
        ['java-versions-tab', 'Versions'], ['java-skins-tab', 'Skins'], ['java-settings-tab', 'Settings']
      ].map(function (tab) {
        return el('button', {type: 'button', 'data-tab': tab[0], id: tab[0] + '-button', text: tab[1]});
      }));
      buildAccount(root);
      root.appendChild(bar);
      buildPlay(root);
      buildConfigurations(root);
      buildVersions(root);
      buildSkins(root);
      buildSettings(root);
      Vantor.tabs(bar);
    }
  };
}());
