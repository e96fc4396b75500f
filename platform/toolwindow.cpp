/*
 * Shows tool windows and, on X11, puts them back above their owner when the window manager sinks
 * them. showToolWindow records the pair in a list and installs an event filter once; the filter
 * sees the root window's stacking list change and queues a pass that reads the list and raises the
 * tools found below their owners. The list of pairs is shared without a lock, so all of this
 * belongs to the GUI thread. Without XCB or an X11 connection a tool is only shown and raised
 * once.
 */
#include "platform/toolwindow.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#ifdef CORVANE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace plat {

namespace {

// The pointers turn null when a widget is destroyed, so an entry may outlive its windows; the next
// showToolWindow call drops it.
struct Kept {
    QPointer<QWidget> tool, owner;
    QElapsedTimer since; // the first of the recent raises
    int raises = 0;
};

std::vector<Kept>& kept()
{
    static std::vector<Kept> k;
    return k;
}

#ifdef CORVANE_HAVE_XCB

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Asked of the server once and then cached; a failed reply leaves it unset, so the next call asks
// again.
xcb_atom_t stackingAtom(xcb_connection_t* c)
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static const char name[] = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (r) atom = r->atom;
        free(r);
    }
    return atom;
}

// The managed windows of the screen, bottom first.
std::vector<xcb_window_t> stacking(xcb_connection_t* c)
{
    std::vector<xcb_window_t> ids;
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, it.data->root, stackingAtom(c), XCB_ATOM_WINDOW, 0, 65536), nullptr);
        if (!r) continue;
        if (r->format == 32) {
            const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            // The length is in bytes and a window id takes four: 12 bytes are 3 ids.
            ids.insert(ids.end(), w, w + xcb_get_property_value_length(r) / 4);
        }
        free(r);
    }
    return ids;
}

// Raises each kept tool that the window manager left below its owner; a
// manager that keeps putting it back is given up on for a second.
void raiseSunkTools()
{
    xcb_connection_t* c = connection();
    if (!c) return;
    const std::vector<xcb_window_t> ids = stacking(c);
    const auto at = [&](const QWidget* w) {
        return std::find(ids.begin(), ids.end(), xcb_window_t(w->window()->internalWinId())) - ids.begin();
    };
    for (Kept& k : kept()) {
        if (!k.tool || !k.owner || !k.tool->isVisible() || !k.owner->isVisible()) continue;
        const auto tool = at(k.tool), owner = at(k.owner);
        // A higher index is higher on the screen: tool at 1 and owner at 2 means a raise. A window
        // not in the list gets the index ids.size() and is skipped.
        if (tool >= qsizetype(ids.size()) || owner >= qsizetype(ids.size()) || tool > owner) continue;
        if (!k.since.isValid() || k.since.elapsed() > 1000) {
            k.since.start();
            k.raises = 0;
        }
        // Raising restacks the windows and so brings the next notice; without a limit this could
        // go on for ever. Five raises pass, further ones wait until over 1000 ms after the first.
        if (++k.raises > 5) continue;
        k.tool->raise();
    }
}

// Watches the root windows' stacking list, which the window manager
// rewrites after each restacking.
class StackingWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        xcb_connection_t* c = connection();
        if (!c || reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom != stackingAtom(c)) return false;
        // Several notices before the event loop runs again give one pass. The flag is cleared
        // before the raising, so a notice that follows from it queues a new pass.
        if (!pending) {
            pending = true;
            QTimer::singleShot(0, qApp, [this] {
                pending = false;
                raiseSunkTools();
            });
        }
        return false;
    }

private:
    bool pending = false;
};

void watchStacking()
{
    static bool installed = false;
    if (installed || !connection()) return;
    installed = true;
    QCoreApplication::instance()->installNativeEventFilter(new StackingWatch);
}

#else

void watchStacking()
{
}

#endif

} // namespace

void showToolWindow(QWidget* tool, QWidget* owner)
{
    if (!tool) return;
    // A tool has one entry at most: showing it again replaces its owner, and a null owner ends the
    // keeping.
    std::erase_if(kept(), [&](const Kept& k) { return !k.tool || !k.owner || k.tool == tool; });
    if (owner) {
        kept().push_back({tool, owner, {}, 0});
        watchStacking();
        // One not made yet takes its parent's window when it is.
        if (QWindow* h = tool->windowHandle()) h->setTransientParent(owner->window()->windowHandle());
    }
    tool->show();
    tool->raise();
}

} // namespace plat
