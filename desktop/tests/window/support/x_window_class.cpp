/*
 * Finds a process's windows by walking the root window's direct children and keeping those that
 * are viewable and whose `_NET_WM_PID` property matches. One lookup then reads their class hints,
 * the other picks the largest and samples one screen pixel at its centre. Each lookup opens its
 * own display connection and closes it before returning, so nothing is shared between calls.
 */
#include "support/x_window_class.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvik::test {

namespace {

// Xlib returns format-32 properties as an array of `unsigned long`, even where that type is 64
// bits wide, so the value is read as one and then narrowed to `pid_t`. A window without the
// property, or with another type or length, simply does not match.
bool shown_by(Display* display, Window window, Atom pid_atom, pid_t pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool match = XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                  &data) == Success &&
               data != nullptr && format == 32 && count == 1 &&
               static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  // The property buffer can be allocated even when the checks above fail, so it is freed on either
  // outcome.
  if (data != nullptr) XFree(data);
  return match;
}

// The viewable top-level windows `pid` shows, with their attributes.
std::vector<std::pair<Window, XWindowAttributes>> shown_windows(Display* display, pid_t pid) {
  std::vector<std::pair<Window, XWindowAttributes>> out;
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return out;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (shown_by(display, children[i], pid_atom, pid)) out.emplace_back(children[i], attributes);
  }
  XFree(children);
  return out;
}

// The position of a mask's lowest bit and the mask moved down to it.
std::pair<int, unsigned long> channel(unsigned long mask) {
  // A mask of 0xff00 gives {8, 0xff}. A zero mask has no lowest bit and would shift for ever,
  // hence the test for it; it gives {0, 0}.
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return {shift, mask};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> window_classes(const std::string& name, pid_t pid) {
  std::vector<std::pair<std::string, std::string>> out;
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return out;
  for (const auto& [window, attributes] : shown_windows(display, pid)) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
      out.emplace_back(hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  XCloseDisplay(display);
  return out;
}

std::optional<std::array<int, 3>> colour_at_window_centre(const std::string& name, pid_t pid) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return std::nullopt;
  std::optional<std::array<int, 3>> colour;
  // Points into `windows`, which therefore has to stay alive and unchanged until the pixel is
  // read. Of equally large windows the first one listed wins.
  const XWindowAttributes* largest = nullptr;
  auto windows = shown_windows(display, pid);
  for (const auto& [window, attributes] : windows)
    if (largest == nullptr || attributes.width * attributes.height > largest->width * largest->height)
      largest = &attributes;
  // Read from the root window: what the screen shows there, not what the
  // window itself last drew.
  XImage* image = largest == nullptr ? nullptr
                                     : XGetImage(display, DefaultRootWindow(display), largest->x + largest->width / 2,
                                                 largest->y + largest->height / 2, 1, 1, AllPlanes, ZPixmap);
  if (image != nullptr) {
    const unsigned long pixel = XGetPixel(image, 0, 0);
    std::array<int, 3> rgb{};
    const unsigned long masks[] = {image->red_mask, image->green_mask, image->blue_mask};
    for (int i = 0; i < 3; ++i) {
      auto [shift, bits] = channel(masks[i]);
      // Scales a channel of any width to 0..255: in a 5-bit channel (bits = 31), 31 becomes 255
      // and 16 becomes 16 * 255 / 31 = 131. A visual without masks yields 0 instead of a division
      // by zero.
      rgb[i] = bits == 0 ? 0 : static_cast<int>(((pixel >> shift) & bits) * 255 / bits);
    }
    colour = rgb;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

}  // namespace orvik::test
