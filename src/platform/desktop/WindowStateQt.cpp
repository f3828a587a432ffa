// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/WindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#if defined(CV_HAVE_XCB)
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace cv::platform {

#if defined(CV_HAVE_XCB)
namespace {

// Looks after how top-level windows appear on the desktop, mostly by talking to the X server over
// Qt's own connection. Without such a connection, or in a build without CV_HAVE_XCB, the X parts
// do nothing or answer false. Names are turned into atoms by a round trip each, and a failed reply
// gives XCB_ATOM_NONE, which callers test before they send. Presenting a window runs in two
// stages: presentWhenShown installs an event filter, and the filter raises and activates the
// window once it is exposed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

} // namespace
#endif

void keepOutOfTaskbar(QWindow& window) {
#if defined(CV_HAVE_XCB)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    // winId() creates the native window if there is none yet, so the property can be written
    // before the window is shown.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[2] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || wanted[0] == XCB_ATOM_NONE || wanted[1] == XCB_ATOM_NONE)
        return;

    // Before mapping: the property itself, keeping the states already there
    // (Qt writes "above" into the same list and keeps what it finds).
    std::vector<xcb_atom_t> atoms;
    // The length counts 32-bit units, so up to 1024 states are read. A failed reply leaves the
    // list empty, and only the two wanted states are then written.
    if (xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
        // A window without the property answers with no type and format 0, and is treated as
        // having no states.
        if (r->format == 32 && r->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            // The length is in bytes and an atom takes 4: a value of 12 bytes holds 3 states.
            atoms.assign(data, data + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
    }
    // States already present are not added again, so repeated calls do not lengthen the list.
    for (xcb_atom_t a : wanted)
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end())
            atoms.push_back(a);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                        atoms.data());

    // Once mapped, the window manager owns the property and takes requests.
    if (window.isVisible()) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = id;
        ev.type = state;
        ev.data.data32[0] = 1; // _NET_WM_STATE_ADD
        ev.data.data32[1] = wanted[0];
        ev.data.data32[2] = wanted[1];
        ev.data.data32[3] = 1; // from a normal application
        // Sent to the root window with the substructure masks, since that is where a window
        // manager listens for such requests.
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    }
    // xcb buffers requests; without the flush they could stay unsent while the program idles.
    xcb_flush(c);
#else
    (void)window;
#endif
}

bool displayIsXWayland() {
#if defined(CV_HAVE_XCB)
    // Worked out at the first call and kept, so that call must come after the application object
    // is made: without one the answer is false and stays so.
    static const bool xwayland = [] {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return false;
        // Its monitors are named XWAYLAND0, XWAYLAND1 …; newer servers also
        // announce an extension of that name.
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->name().startsWith(QLatin1String("XWAYLAND")))
                return true;
        xcb_connection_t* c = x11->connection();
        const char name[] = "XWAYLAND";
        // The size leaves out the terminating zero: 9 bytes in the array, 8 in the name.
        xcb_query_extension_reply_t* r =
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
        // The server also replies for an extension it lacks, so the reply's own flag decides.
        const bool present = r && r->present;
        std::free(r);
        return present;
    }();
    return xwayland;
#else
    return false;
#endif
}

bool desktopDevicePixels(int& width, int& height) {
#if defined(CV_HAVE_XCB)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    // Both outputs are untouched on the earlier returns; from here they are set even if a zero
    // size makes the result false.
    width = screen->width_in_pixels;
    height = screen->height_in_pixels;
    return width > 0 && height > 0;
#else
    (void)width;
    (void)height;
    return false;
#endif
}

namespace {

// Asks the window manager to activate the window as a user's request.
void askActivation(QWindow& window) {
#if defined(CV_HAVE_XCB)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(window.winId());
    ev.type = active;
    ev.data.data32[0] = 2; // the request of a pager: the user's own
    ev.data.data32[1] = XCB_CURRENT_TIME;
    ev.data.data32[2] = XCB_NONE;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
#else
    (void)window;
#endif
}

// Waits for the first exposure of a widget's window (it is mapped and
// managed then), presents it and goes away.
class PresentOnExpose : public QObject {
public:
    // The widget is the parent, so a filter whose window is never exposed is deleted with it.
    explicit PresentOnExpose(QWidget& widget) : QObject(&widget), widget_(&widget) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt also sends Expose when a window stops being exposed, hence the isExposed() test.
        if (event->type() == QEvent::Expose && widget_ && widget_->windowHandle() == watched &&
            widget_->windowHandle()->isExposed()) {
            QWindow* window = widget_->windowHandle();
            // Removed before raising and activating, so that a later exposure cannot present the
            // window again.
            window->removeEventFilter(this);
            widget_->raise();
            widget_->activateWindow();
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                askActivation(*window);
            // Deferred, because this object's own method is still running.
            deleteLater();
        }
        // The event is passed on, as the window needs it to paint itself.
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

} // namespace

void presentWhenShown(QWidget& widget) {
    // The native window exists from here on, so its first exposure is seen.
    widget.winId();
    if (QWindow* window = widget.windowHandle())
        window->installEventFilter(new PresentOnExpose(widget));
}

bool windowPositionsReliable() {
    // A prefix test, so "wayland-egl" counts as well as "wayland"; a program running through
    // XWayland reports "xcb" and gets true.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace cv::platform
