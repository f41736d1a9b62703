// The X server's own view of the program's windows, through Qt's connection
// (so it sees Qt's requests in order): the stacking order of the root's
// children and the input focus. A window's top level is the child of the
// root that holds it: the window itself, or the frame a window manager put
// it in.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace x_windows {

inline xcb_connection_t* X11()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The root's children, bottom first: the X server's stacking order.
inline std::vector<xcb_window_t> StackingOrder(xcb_connection_t* c)
{
    std::vector<xcb_window_t> children;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, Root(c)), nullptr)) {
        const xcb_window_t* ids = xcb_query_tree_children(tree);
        children.assign(ids, ids + xcb_query_tree_children_length(tree));
        free(tree);
    }
    return children;
}

inline xcb_window_t TopLevelOf(xcb_connection_t* c, xcb_window_t w)
{
    const xcb_window_t root = Root(c);
    for (int depth = 0; depth < 16 && w != XCB_NONE && w != root; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root) return w;
        w = parent;
    }
    return XCB_NONE;
}

inline xcb_window_t TopLevelOf(xcb_connection_t* c, const QWidget* w)
{
    return TopLevelOf(c, static_cast<xcb_window_t>(w->winId()));
}

// The position of `w`'s top level in the stacking order (higher is more in
// front), or -1.
inline long StackPosition(xcb_connection_t* c, const std::vector<xcb_window_t>& order, const QWidget* w)
{
    const auto at = std::find(order.begin(), order.end(), TopLevelOf(c, w));
    return at == order.end() ? -1 : static_cast<long>(at - order.begin());
}

inline bool Viewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
}

// The top level that holds the X input focus, or XCB_NONE.
inline xcb_window_t FocusTopLevel(xcb_connection_t* c)
{
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus) return XCB_NONE;
    const xcb_window_t focused = focus->focus;
    free(focus);
    return focused == XCB_NONE || focused == XCB_INPUT_FOCUS_POINTER_ROOT ? XCB_NONE : TopLevelOf(c, focused);
}

// Whether `upper` is stacked above `lower`.
inline bool StackedAbove(const QWidget* upper, const QWidget* lower)
{
    xcb_connection_t* c = X11();
    if (!c) return false;
    const std::vector<xcb_window_t> order = StackingOrder(c);
    const long up = StackPosition(c, order, upper), low = StackPosition(c, order, lower);
    return up >= 0 && low >= 0 && up > low;
}

// Whether the X input focus is in `w`'s top level.
inline bool HasInputFocus(const QWidget* w)
{
    xcb_connection_t* c = X11();
    const xcb_window_t top = c ? FocusTopLevel(c) : XCB_NONE;
    return top != XCB_NONE && top == TopLevelOf(c, w);
}

// Raises `w`'s top level on the X server, as a window manager does, unseen
// by Qt.
inline void RaiseOnServer(const QWidget* w)
{
    xcb_connection_t* c = X11();
    if (!c) return;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, TopLevelOf(c, w), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

}  // namespace x_windows
