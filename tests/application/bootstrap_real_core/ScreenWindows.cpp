/*
 * Works as an ordinary X client: looks through the root window's children for a viewable one with
 * a given process and title, counts its painted pixels and sends it a close message. Both public
 * waits share one loop, in which waitUntil tests a condition and, while it fails, awaitChange
 * sleeps briefly and empties the event queue. Events only wake that loop; the state itself is
 * asked of the server anew on each look.
 */
#include "tests/application/bootstrap_real_core/ScreenWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace real_core_test {

namespace {

// Windows that vanish between a listing and a question are no error here.
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib's default handler would end the process. It ignores the value returned here, and the
    // failed request reports failure to its caller.
    return 0;
}

}  // namespace

ScreenWindows::ScreenWindows(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open display " + display);
    }
    // The handler holds for the whole process, not just this connection, and stays set after the
    // object is gone.
    XSetErrorHandler(ignoreErrors);
    // Reports children of the root being created, mapped or destroyed, which wakes awaitChange
    // when a window appears.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

ScreenWindows::~ScreenWindows() {
    XCloseDisplay(display_);
}

std::optional<std::string> ScreenWindows::property(Window window, const char* name, Atom type,
                                                   int format) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> bytes;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           type, &actualType, &actualFormat, &count, &remaining,
                           &data) == Success &&
        data != nullptr && actualFormat == format) {
        // Xlib hands 32-bit items as longs.
        const std::size_t itemSize = format == 32 ? sizeof(long) : format / 8;
        // With 8-byte longs, one item of format 32 gives 8 bytes, and five of format 8 give 5. The
        // bytes are copied, so data can be freed.
        bytes.emplace(reinterpret_cast<char*>(data), count * itemSize);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return bytes;
}

std::optional<pid_t> ScreenWindows::ownerOf(Window window) {
    const auto bytes = property(window, "_NET_WM_PID", XA_CARDINAL, 32);
    // Exactly one item is accepted; an empty value would leave nothing to copy.
    if (!bytes || bytes->size() != sizeof(long)) {
        return std::nullopt;
    }
    long pid = 0;
    std::memcpy(&pid, bytes->data(), sizeof pid);
    return static_cast<pid_t>(pid);
}

std::string ScreenWindows::title(Window window) {
    return property(window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), 8)
        .value_or(std::string());
}

// Looks only at direct children of the root, from the bottom of the stacking order up, and stops
// at the first match.
std::optional<Window> ScreenWindows::find(pid_t owner, const std::string& wanted) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return found;
    }
    for (unsigned int i = 0; i < count && !found; ++i) {
        // Titles change without a structure event: hear of them too.
        XSelectInput(display_, children[i], PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes attributes{};
        // The events were selected before these questions, so a change that comes after an answer
        // still wakes the wait.
        if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        // An empty optional equals no pid, so a window that does not name its process is passed
        // over.
        if (ownerOf(children[i]) == owner && title(children[i]) == wanted) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

void ScreenWindows::awaitChange() {
    // poll sees only the socket: buffered requests must go out first, and events Xlib has already
    // read are found by XPending.
    XFlush(display_);
    if (XPending(display_) == 0) {
        pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
        // Bounded, so that a change reported before the selection took
        // effect is still seen on the next look.
        ::poll(&descriptor, 1, 200);
    }
    // Events are dropped unread, so a burst of them costs one new look.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

bool ScreenWindows::waitUntil(const std::function<bool()>& condition,
                              std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition comes before the clock, so it is tried at least once, even with a deadline of
    // zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        awaitChange();
    }
    return true;
}

std::optional<Window> ScreenWindows::waitForWindow(pid_t owner, const std::string& wanted,
                                                   std::chrono::seconds deadline) {
    std::optional<Window> window;
    // The answer is not needed: window keeps what the last find gave, which is empty at the
    // deadline.
    waitUntil([&] { return (window = find(owner, wanted)).has_value(); }, deadline);
    return window;
}

bool ScreenWindows::waitForPainting(Window window, std::size_t pixels,
                                    std::chrono::seconds deadline) {
    // Drawing sends no event to other clients: looked at on every bounded wait.
    return waitUntil([&] { return paintedPixels(window) > pixels; }, deadline);
}

std::size_t ScreenWindows::paintedPixels(Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return 0;
    }
    XImage* image =
        XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    // A window of one colour counts 0; five dark pixels on a white ground count 5 if the corner is
    // white.
    const unsigned long corner = XGetPixel(image, 0, 0);
    std::size_t differing = 0;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            if (XGetPixel(image, x, y) != corner) {
                ++differing;
            }
        }
    }
    XDestroyImage(image);
    return differing;
}

void ScreenWindows::requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    // The caller may make no further X call, so the message must not stay in Xlib's buffer.
    XFlush(display_);
}

}  // namespace real_core_test
