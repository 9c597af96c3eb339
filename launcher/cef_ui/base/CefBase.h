#pragma once
// The basic vocabulary of the browser layer: counted references, texts,
// thread and process identifiers. The layer offers the embedded-browser calls
// the shell is written against, implemented over WebKitGTK and GTK 3.
//
// Counted references are shared pointers: any thread may copy or release
// them; objects that must die on one thread say so where they are declared.

#include <memory>
#include <string>

template <typename T>
using CefRefPtr = std::shared_ptr<T>;

// Texts are UTF-8 throughout the layer.
using CefString = std::string;

// The browser process's task threads. TID_UI is the thread that started the
// browser layer and runs its message loop; TID_IO runs scheme handler
// factories and resource providers; TID_FILE does blocking file work.
enum CefThreadId {
    TID_UI = 0,
    TID_IO = 1,
    TID_FILE = 2,
};

// The two ends of a process message.
enum CefProcessId {
    PID_BROWSER = 0,
    PID_RENDERER = 1,
};
