#pragma once
// The browser shell's window that shows one sign-in page, and the delegate
// through which the XAL context follows it.
//
// The shell makes the window (the web view factory), the XAL context attaches
// its delegate with `setDelegate`, and the shell then reports each address the
// window reaches (`navigated`), closes the window and calls `completed` when
// `navigated` yielded true, or calls `canceled` when the user closed it.
// `delegateAttached` tells a shell that waits for the delegate before loading
// the page that it may start now.
//
// Threads: `setDelegate` on the XAL worker; the other members on the browser's
// UI thread. The window shares its delegate, which keeps the context alive.

#include <memory>
#include <mutex>
#include <string>

namespace client {

class XalDelegate {
public:
    virtual bool navigated(const std::string& url) = 0;
    virtual void completed() = 0;
    virtual void canceled() = 0;
    virtual void failed() = 0;
    virtual ~XalDelegate();
};

class XalWebView {
public:
    virtual ~XalWebView();

    void setDelegate(std::shared_ptr<XalDelegate> newDelegate);

    // True when the window should close (the page reached its end, or there
    // is no delegate to follow it).
    bool navigated(const std::string& url);
    void completed();
    void canceled();

protected:
    virtual void delegateAttached() {}

private:
    std::shared_ptr<XalDelegate> currentDelegate();

    std::shared_ptr<XalDelegate> delegate;
    std::mutex delegateLock;
};

}  // namespace client
