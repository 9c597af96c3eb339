// The unified launcher page: both games, one at a time, the last one chosen
// first.
(function () {
  'use strict';
  Vantor.JavaPanel.mount(Vantor.byId('game-java'));
  Vantor.QuellmarPanel.mount(Vantor.byId('game-quellmar'));
  Vantor.QuellmarPanel.mountUpdateNotice(Vantor.byId('launcher-notices'));
  var show = Vantor.tabs(Vantor.byId('games'));
  Array.prototype.forEach.call(document.querySelectorAll('#games [data-tab]'), function (button) {
    button.addEventListener('click', function () {
      Vantor.remember('launcher.game', button.getAttribute('data-tab'));
    });
  });
  Vantor.recall('launcher.game').then(function (game) {
    if (game === 'game-java' || game === 'game-quellmar') {
      show(game);
    }
    Vantor.ready('launcher');
  });
}());
