// The extension's code comes whole from the web extension unit; this
// library only gives it a file of its own.
