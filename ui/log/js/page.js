// The log of one game instance: the token in the address is its id. Each
// batch the launcher sends is an array of entries, each an array of six
// texts: time in milliseconds, source, level, thread, message, logger.
(function () {
  'use strict';
  var el = Vantor.el;
  var LEVELS = {debug: 0, info: 1, warn: 2, error: 3, fatal: 4};
  var lines = Vantor.byId('log-lines');
  var follow = Vantor.byId('log-follow');
  var level = Vantor.byId('log-level');
  var filter = Vantor.byId('log-filter');
  var count = Vantor.byId('log-count');
  var entries = [];

  function token() {
    var match = /[?&]token=(\d+)/.exec(window.location.search);
    return match ? Number(match[1]) : NaN;
  }

  function twoDigits(value) {
    return (value < 10 ? '0' : '') + value;
  }

  function timeText(milliseconds) {
    var date = new Date(Number(milliseconds));
    if (isNaN(date.getTime())) {
      return '';
    }
    return twoDigits(date.getHours()) + ':' + twoDigits(date.getMinutes()) + ':' +
        twoDigits(date.getSeconds());
  }

  function visible(entry) {
    var rank = LEVELS[entry[2]];
    if (rank !== undefined && rank < LEVELS[level.value]) {
      return false;
    }
    var wanted = filter.value.toLowerCase();
    return !wanted || String(entry[4]).toLowerCase().indexOf(wanted) >= 0;
  }

  function lineOf(entry) {
    return el('div', {'class': 'log-line level-' + entry[2], 'data-source': entry[1]}, [
      el('span', {'class': 'time', text: timeText(entry[0])}),
      el('span', {'class': 'source', text: entry[1]}),
      el('span', {'class': 'message', text: entry[4]})
    ]);
  }

  function showCount() {
    count.textContent = entries.length + (entries.length === 1 ? ' line' : ' lines');
    document.body.setAttribute('data-lines', String(entries.length));
  }

  function append(batch) {
    (batch || []).forEach(function (entry) {
      entries.push(entry);
      if (visible(entry)) {
        lines.appendChild(lineOf(entry));
      }
    });
    showCount();
    if (follow.checked) {
      lines.scrollTop = lines.scrollHeight;
    }
  }

  function redraw() {
    Vantor.clear(lines);
    entries.filter(visible).forEach(function (entry) { lines.appendChild(lineOf(entry)); });
    lines.scrollTop = lines.scrollHeight;
  }

  level.addEventListener('change', redraw);
  filter.addEventListener('input', redraw);
  Vantor.byId('log-copy').addEventListener('click', function () {
    var text = entries.filter(visible).map(function (entry) {
      return timeText(entry[0]) + ' [' + entry[1] + '/' + entry[2] + '] ' + entry[4];
    }).join('\n');
    if (navigator.clipboard) {
      navigator.clipboard.writeText(text).catch(function () {});
    }
  });

  var id = token();
  if (isNaN(id)) {
    Vantor.notice('connection', 'error', 'This log window names no game.');
  } else {
    Vantor.byId('heading').textContent = 'Game log: game ' + id;
    document.title = 'Game ' + id + ' log';
    if (Vantor.available()) {
      window.TVLauncher.setLogListener(id, append);
    }
    window.addEventListener('unload', function () {
      if (Vantor.available()) {
        window.TVLauncher.removeLogListener(id);
      }
    });
  }
  showCount();
  Vantor.ready('log');
}());
