// The extension's code comes whole from the web extension unit; this
// library gives it the file WebKit loads.
