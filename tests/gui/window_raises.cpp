/*
 * Counts how often a shown top-level window on the X display comes to the front of the shown
 * windows by itself. The constructor asks the root window for substructure notifications, then
 * seeds a bottom-to-top stacking list and the set of mapped windows from the root's current
 * children. Each count call drains the pending events into State::read, which keeps both up to
 * date and adds to the raise tally. park_pointer_in_the_middle is separate: it moves the pointer
 * to the centre of the default screen.
 */
#include "tests/gui/window_raises.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <set>
#include <vector>

struct WindowRaises::State {
    Display* display = nullptr;
    std::vector<Window> stacking; // bottom to top
    std::set<Window> shown;
    // Only ConfigureNotify adds to this; a window that is created or mapped on top is never
    // counted.
    int raises = 0;

    void remove(Window window)
    {
        stacking.erase(std::remove(stacking.begin(), stacking.end(), window), stacking.end());
    }
    // Places window just above `below`, or at the bottom for None.
    void place_above(Window window, Window below)
    {
        remove(window);
        if (below == None) {
            stacking.insert(stacking.begin(), window);
            return;
        }
        const auto at = std::find(stacking.begin(), stacking.end(), below);
        // If `below` is not tracked, the window goes to the top, as the end of the list is the
        // top.
        stacking.insert(at == stacking.end() ? at : at + 1, window);
    }
    bool front_shown(Window window) const
    {
        // Scans from the top for the highest shown window; the answer is whether that is `window`,
        // and false when nothing is shown.
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
            if (shown.count(*it) != 0)
                return *it == window;
        return false;
    }
    void read(const XEvent& event)
    {
        switch (event.type) {
        case CreateNotify:
            // New windows open above all others.
            remove(event.xcreatewindow.window);
            stacking.push_back(event.xcreatewindow.window);
            break;
        case DestroyNotify:
            remove(event.xdestroywindow.window);
            shown.erase(event.xdestroywindow.window);
            break;
        case MapNotify:
            shown.insert(event.xmap.window);
            break;
        case UnmapNotify:
            shown.erase(event.xunmap.window);
            break;
        case ConfigureNotify: {
            const Window window = event.xconfigure.window;
            const bool was_front = front_shown(window);
            place_above(window, event.xconfigure.above);
            // For shown A below shown B, a restack of A above B makes A the front: one raise.
            // Restacking B, already the front, adds none.
            if (shown.count(window) != 0 && !was_front && front_shown(window))
                ++raises;
            break;
        }
        default:
            break;
        }
    }
};

WindowRaises::WindowRaises() : state(std::make_unique<State>())
{
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr)
        return;
    const Window root = DefaultRootWindow(state->display);
    XSelectInput(state->display, root, SubstructureNotifyMask);
    // The sync makes the server apply the selection before the tree is queried, so any change
    // after the query still arrives as an event.
    XSync(state->display, False);
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned int child_count = 0;
    // XQueryTree lists the children in stacking order, bottom-most first, which matches the
    // stacking list.
    if (XQueryTree(state->display, root, &root_return, &parent, &children, &child_count) != 0) {
        for (unsigned int i = 0; i < child_count; ++i) {
            state->stacking.push_back(children[i]);
            XWindowAttributes attributes;
            if (XGetWindowAttributes(state->display, children[i], &attributes) != 0 &&
                attributes.map_state != IsUnmapped)
                state->shown.insert(children[i]);
        }
        XFree(children);
    }
}

WindowRaises::~WindowRaises()
{
    if (state->display != nullptr)
        XCloseDisplay(state->display);
}

bool WindowRaises::watching() const { return state->display != nullptr; }

int WindowRaises::count()
{
    if (state->display == nullptr)
        return 0;
    // Reads only events already queued and never blocks, so callers poll it while they wait.
    while (XPending(state->display) > 0) {
        XEvent event;
        XNextEvent(state->display, &event);
        state->read(event);
    }
    return state->raises;
}

bool park_pointer_in_the_middle()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    // A None source window makes the move absolute on the root window.
    XWarpPointer(display, None, RootWindow(display, screen), 0, 0, 0, 0,
                 DisplayWidth(display, screen) / 2, DisplayHeight(display, screen) / 2);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
