// What every page of the launcher shares: calls of the launcher's methods,
// its models with their change events, translation of its message keys, and
// a few small DOM helpers. Pages reach the native side only through the
// TVLauncher object, the global appData and the "coreEvent." events.
(function () {
  'use strict';

  var Vantor = window.Vantor = window.Vantor || {};

  function available() {
    return typeof window.TVLauncher === 'object' && window.TVLauncher !== null;
  }
  Vantor.available = available;

  // Calls a launcher method; always a Promise, rejected with an Error whose
  // message is the launcher's error text.
  Vantor.call = function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    if (!available() || typeof window.TVLauncher[name] !== 'function') {
      return Promise.reject(new Error('METHOD_NOT_AVAILABLE:' + name));
    }
    try {
      return Promise.resolve(window.TVLauncher[name].apply(window.TVLauncher, args));
    } catch (e) {
      return Promise.reject(e);
    }
  };

  Vantor.has = function (name) {
    return available() && typeof window.TVLauncher[name] === 'function';
  };

  // The current content of a model, or an empty object before it exists.
  Vantor.model = function (name) {
    var data = window.appData;
    return (data && data[name]) || {};
  };

  // Calls fn now and after every change of each named model.
  Vantor.watch = function (names, fn) {
    names.forEach(function (name) {
      window.addEventListener('coreEvent.' + name, function () { fn(name); });
    });
    fn(null);
  };

  Vantor.el = function (tag, attributes, children) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (key) {
      var value = attributes[key];
      if (value === undefined || value === null || value === false) {
        return;
      }
      if (key === 'text') {
        node.textContent = value;
      } else if (key.indexOf('on') === 0 && typeof value === 'function') {
        node.addEventListener(key.substring(2), value);
      } else if (key === 'value') {
        node.value = value;
      } else if (value === true) {
        node.setAttribute(key, '');
      } else {
        node.setAttribute(key, value);
      }
    });
    (children || []).forEach(function (child) {
      if (child === null || child === undefined) {
        return;
      }
      node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
    });
    return node;
  };

  Vantor.clear = function (node) {
    while (node.firstChild) {
      node.removeChild(node.firstChild);
    }
    return node;
  };

  Vantor.byId = function (id) {
    return document.getElementById(id);
  };

  // "12.3 MB" from a count of bytes (a number or its decimal text).
  Vantor.formatBytes = function (value) {
    var bytes = Number(value) || 0;
    var units = ['B', 'KB', 'MB', 'GB'];
    var unit = 0;
    while (bytes >= 1024 && unit < units.length - 1) {
      bytes /= 1024;
      unit += 1;
    }
    return (unit === 0 ? String(bytes) : bytes.toFixed(1)) + ' ' + units[unit];
  };

  Vantor.progressBar = function (fraction, label) {
    var percent = Math.max(0, Math.min(100, Math.round((Number(fraction) || 0) * 100)));
    return Vantor.el('div', {'class': 'progress', role: 'progressbar',
                             'aria-valuenow': String(percent), 'data-percent': String(percent)}, [
      Vantor.el('div', {'class': 'progress-fill', style: 'width: ' + percent + '%'}),
      Vantor.el('span', {'class': 'progress-label', text: (label ? label + ' ' : '') + percent + '%'})
    ]);
  };

  // A message with, when there is one, its detail behind a "Details" line
  // that opens on a click.
  Vantor.message = function (tag, attributes, text, detail) {
    var node = Vantor.el(tag, attributes, [Vantor.el('span', {'class': 'message-text', text: text})]);
    if (detail && detail !== text) {
      node.appendChild(Vantor.el('details', {'class': 'message-details'}, [
        Vantor.el('summary', {text: 'Details'}),
        Vantor.el('pre', {text: detail})
      ]));
    }
    return node;
  };

  // Shows a message in a page's notice area, replacing the one before.
  Vantor.notice = function (area, kind, text, detail) {
    var node = typeof area === 'string' ? Vantor.byId(area) : area;
    if (!node) {
      return;
    }
    Vantor.clear(node);
    if (text) {
      node.appendChild(Vantor.message('div', {'class': 'notice notice-' + kind, role: 'status'},
                                      text, detail));
    }
  };

  // An error in words, its launcher text behind "Details".
  Vantor.showError = function (area, error) {
    var text = error && error.message !== undefined ? error.message : String(error);
    var explained = Vantor.explain(text);
    Vantor.notice(area, 'error', explained.sentence, explained.detail);
  };

  // A launch error record as a line of a game's card.
  Vantor.launchErrorLine = function (error) {
    var explained = Vantor.explainLaunchError(error);
    return Vantor.message('div', {'class': 'error-text', 'data-error': String(error.error)},
                          explained.sentence, explained.detail);
  };

  // Tabs: buttons with data-tab naming the id of the section they show.
  Vantor.tabs = function (bar) {
    var buttons = Array.prototype.slice.call(bar.querySelectorAll('[data-tab]'));
    function show(id) {
      buttons.forEach(function (button) {
        var selected = button.getAttribute('data-tab') === id;
        button.classList.toggle('selected', selected);
        var section = Vantor.byId(button.getAttribute('data-tab'));
        if (section) {
          section.hidden = !selected;
        }
      });
    }
    buttons.forEach(function (button) {
      button.addEventListener('click', function () { show(button.getAttribute('data-tab')); });
    });
    if (buttons.length) {
      show(buttons[0].getAttribute('data-tab'));
    }
    return show;
  };

  // The interface state store keeps small page choices between starts.
  Vantor.remember = function (key, value) {
    if (Vantor.has('setStore')) {
      Vantor.call('setStore', key, String(value)).catch(function () {});
    }
  };
  Vantor.recall = function (key) {
    if (!Vantor.has('getStore')) {
      return Promise.resolve(undefined);
    }
    return Vantor.call('getStore', key).then(function (result) {
      return result ? result.value : undefined;
    }, function () { return undefined; });
  };

  // Marks the page as set up, for whoever drives it, and says so when the
  // launcher's interface is missing.
  Vantor.ready = function (app) {
    document.body.setAttribute('data-ready', app);
    var status = Vantor.byId('status');
    if (status) {
      status.textContent = 'Ready: ' + app;
    }
    var connection = Vantor.byId('connection');
    if (!available() && connection && !connection.firstChild) {
      Vantor.notice(connection, 'error', Vantor.translate('LAUNCHER_UNAVAILABLE'));
    }
  };
}());
