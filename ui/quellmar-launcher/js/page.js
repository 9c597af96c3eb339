// The second game's launcher page.
(function () {
  'use strict';
  var root = Vantor.byId('quellmar-root');
  Vantor.QuellmarPanel.mount(root);
  Vantor.QuellmarPanel.mountUpdateNotice(root);
  Vantor.ready('quellmar-launcher');
}());
