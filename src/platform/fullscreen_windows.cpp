// Full-screen windows of other programs, as the X window manager tells them:
// the active window (_NET_ACTIVE_WINDOW on the root) and its state
// (_NET_WM_STATE: full screen, kept above).
#include "platform/platform_utils.h"

#include <QGuiApplication>
#include <QRect>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef KEST_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

#ifdef KEST_HAVE_XCB
struct StateAtoms {
    xcb_connection_t* conn = nullptr;  // the connection they were interned for
    xcb_atom_t active = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t fullscreen = XCB_ATOM_NONE;
    xcb_atom_t above = XCB_ATOM_NONE;
};

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The atoms, asked once a connection.
const StateAtoms& state_atoms(xcb_connection_t* c)
{
    static StateAtoms atoms;
    if (atoms.conn != c) {
        atoms = StateAtoms{};
        atoms.conn = c;
        atoms.active = intern(c, "_NET_ACTIVE_WINDOW");
        atoms.state = intern(c, "_NET_WM_STATE");
        atoms.fullscreen = intern(c, "_NET_WM_STATE_FULLSCREEN");
        atoms.above = intern(c, "_NET_WM_STATE_ABOVE");
    }
    return atoms;
}

// The first word of a 32-bit property of a window, 0 when it has none (of
// whatever type a window manager gave it).
std::uint32_t property_word(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    std::uint32_t value = 0;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return value;
}
#endif

}  // namespace

bool desktop_fullscreen_covers(const QRect& area, double scale, bool topmost_only)
{
#ifdef KEST_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c) || area.isEmpty())
        return false;
    const StateAtoms& atoms = state_atoms(c);
    if (atoms.active == XCB_ATOM_NONE || atoms.state == XCB_ATOM_NONE || atoms.fullscreen == XCB_ATOM_NONE)
        return false;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!roots.rem)
        return false;
    const xcb_window_t root = roots.data->root;
    const xcb_window_t active = property_word(c, root, atoms.active);
    if (active == XCB_WINDOW_NONE)
        return false;
    // Its state: a list of atoms (a bounded number of them is read).
    bool fullscreen = false, above = false;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, active, atoms.state, XCB_ATOM_ATOM, 0, 32), nullptr);
    if (r && r->format == 32) {
        const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n; ++i) {
            fullscreen = fullscreen || list[i] == atoms.fullscreen;
            above = above || (atoms.above != XCB_ATOM_NONE && list[i] == atoms.above);
        }
    }
    std::free(r);
    if (!fullscreen || (topmost_only && !above))
        return false;
    // Where it lies on the root, in the program's coordinates.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, active), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, active, root, 0, 0), nullptr);
    bool covers = false;
    if (g && t) {
        const double s = scale > 0 ? scale : 1.0;
        const QRect on_root(static_cast<int>(t->dst_x / s), static_cast<int>(t->dst_y / s),
                            static_cast<int>(g->width / s), static_cast<int>(g->height / s));
        covers = on_root.contains(area);
    }
    std::free(g);
    std::free(t);
    return covers;
#else
    (void)area;
    (void)scale;
    (void)topmost_only;
    return false;
#endif
}
