#include "support/x_window_class.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvik::test {

namespace {

bool shown_by(Display* display, Window window, Atom pid_atom, pid_t pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool match = XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                  &data) == Success &&
               data != nullptr && format == 32 && count == 1 &&
               static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  if (data != nullptr) XFree(data);
  return match;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> window_classes(const std::string& name, pid_t pid) {
  std::vector<std::pair<std::string, std::string>> out;
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return out;
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (!shown_by(display, children[i], pid_atom, pid)) continue;
      XClassHint hint{};
      if (XGetClassHint(display, children[i], &hint) != 0) {
        out.emplace_back(hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return out;
}

}  // namespace orvik::test
