// The Java game's launcher page.
(function () {
  'use strict';
  Vantor.JavaPanel.mount(Vantor.byId('java-root'));
  Vantor.ready('java-launcher');
}());
