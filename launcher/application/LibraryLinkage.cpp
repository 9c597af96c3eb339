// The core library's own translation unit: everything else comes from the
// entry library, linked whole, and the process UI's library.
