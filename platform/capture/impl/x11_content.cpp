/*
 * Reads the displays, windows and applications of an X server into plain capture descriptions.
 * readContent drives it: it takes the displays first, because a window counts as on screen only if
 * it meets one of them, then describes the client windows from front to back. Windows can vanish
 * while they are being read, so describeWindow may return nothing and such windows are left out.
 */
#include "platform/capture/impl/x11_content.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

namespace zyl::platform::x11 {
namespace {

// The comparisons are strict, so touching edges do not count: a window starting at x = 1920 does
// not meet a display covering 0 to 1920.
bool intersects(const CaptureRect& a, const CaptureRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// main is filled only if the caller left it empty: with the first primary monitor, else with the
// first display in the list.
std::vector<CaptureDisplay> readDisplays(const Display& display, std::optional<std::uint32_t>& main) {
  std::vector<CaptureDisplay> displays;
  int count = 0;
  // The deleter frees the array on every return path; a null result skips the loop and leads to
  // the fallback below.
  std::unique_ptr<XRRMonitorInfo, void (*)(XRRMonitorInfo*)> monitors(
      XRRGetMonitors(display.get(), display.root(), True, &count), XRRFreeMonitors);
  for (int i = 0; monitors && i < count; ++i) {
    const XRRMonitorInfo& monitor = monitors.get()[i];
    // The output's id names the display; a monitor without outputs its position.
    const auto id = static_cast<std::uint32_t>(monitor.noutput > 0 ? monitor.outputs[0] : static_cast<RROutput>(i + 1));
    displays.push_back({id, monitor.width, monitor.height,
                        {static_cast<double>(monitor.x), static_cast<double>(monitor.y),
                         static_cast<double>(monitor.width), static_cast<double>(monitor.height)}});
    if (monitor.primary && !main) main = id;
  }
  // A lost server answers nothing; its cached screen is no display.
  if (display.lost()) return {};
  if (displays.empty()) {
    // No RandR monitors: the screen is the one display.
    ::Display* d = display.get();
    const int screen = DefaultScreen(d);
    displays.push_back({static_cast<std::uint32_t>(display.root()), DisplayWidth(d, screen), DisplayHeight(d, screen),
                        {0, 0, static_cast<double>(DisplayWidth(d, screen)), static_cast<double>(DisplayHeight(d, screen))}});
  }
  // The fallback above guarantees at least one entry, so front() is valid here.
  if (!main) main = displays.front().displayID;
  return displays;
}

std::vector<::Window> clientWindowsBottomUp(const Display& display) {
  // The window manager's list is already ordered bottom to top, as are the children XQueryTree
  // reports, so both sources give the same order. The second holds the root's direct children,
  // which may be a window manager's frames.
  if (const auto stacking = display.cardinals(display.root(), "_NET_CLIENT_LIST_STACKING"))
    return {stacking->begin(), stacking->end()};
  ::Window rootReturn = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), display.root(), &rootReturn, &parent, &children, &count)) return {};
  std::vector<::Window> windows(children, children + count);
  if (children) XFree(children);
  return windows;
}

std::optional<CaptureWindow> describeWindow(const Display& display, ::Window window) {
  XErrorTrap trap(display.connection());
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), window, &attributes) || !trap.synced()) return std::nullopt;
  // InputOnly windows have no pixels to capture.
  if (attributes.c_class == InputOnly) return std::nullopt;
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own (0, 0) is translated to root coordinates.
  XTranslateCoordinates(display.get(), window, display.root(), 0, 0, &x, &y, &child);
  if (!trap.synced()) return std::nullopt;

  CaptureWindow described;
  described.windowID = static_cast<std::uint32_t>(window);
  described.frame = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                     static_cast<double>(attributes.height)};
  described.onScreen = attributes.map_state == IsViewable;
  described.title = display.text(window, "_NET_WM_NAME", "UTF8_STRING");
  if (!described.title) described.title = display.text(window, "WM_NAME", "STRING");

  XClassHint hint{};
  // Xlib allocates both strings and the caller must free each. They are copied first, and an
  // application without a res_name is dropped along with its process ID.
  if (XGetClassHint(display.get(), window, &hint)) {
    CaptureApplication application;
    application.bundleIdentifier = hint.res_name ? hint.res_name : "";
    application.applicationName = hint.res_class ? hint.res_class : application.bundleIdentifier;
    if (const auto pid = display.cardinals(window, "_NET_WM_PID"); pid && !pid->empty())
      application.processID = static_cast<std::int64_t>(pid->front());
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!application.bundleIdentifier.empty()) described.owningApplication = application;
  }
  // The result is not used: the geometry is known by now, so a failure while reading title or
  // class does not discard the window.
  trap.synced();
  return described;
}

ShareableContent readContent(const Display& display, bool onScreenWindowsOnly) {
  ShareableContent content;
  content.displays = readDisplays(display, content.mainDisplayID);
  const auto bottomUp = clientWindowsBottomUp(display);
  // Walking the list backwards puts the topmost window first in the result.
  for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) {
    auto window = describeWindow(display, *it);
    if (!window) continue;
    // On screen: mapped and showing on some display.
    window->onScreen = window->onScreen && std::any_of(content.displays.begin(), content.displays.end(),
                                                       [&](const auto& d) { return intersects(d.bounds, window->frame); });
    // Comes before the application step, so an application whose windows are all filtered out is
    // not listed either.
    if (onScreenWindowsOnly && !window->onScreen) continue;
    if (window->owningApplication &&
        std::none_of(content.applications.begin(), content.applications.end(), [&](const auto& a) {
          // Applications are told apart by bundleIdentifier alone; with several processes of one
          // name, the entry and process ID of the frontmost window stay.
          return a.bundleIdentifier == window->owningApplication->bundleIdentifier;
        }))
      content.applications.push_back(*window->owningApplication);
    content.windows.push_back(std::move(*window));
  }
  return content;
}

}  // namespace zyl::platform::x11
