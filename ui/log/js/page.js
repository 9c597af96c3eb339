(function () {
  var status = document.getElementById('status');
  var app = document.body.getAttribute('data-app');
  status.textContent = 'Ready: ' + app;
}());
