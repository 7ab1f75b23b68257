#pragma once
// Finding the program's window on a test's X server. Include after gtest: Xlib's macros (None,
// Bool, Status) clash with its templates.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace parlowen::test {

// The first window titled `title` below `root`, searched depth first; 0 when there is none.
inline Window find_window(Display *d, Window root, const char *title) {
    Window parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == title)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = find_window(d, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace parlowen::test
