// Displays over RandR: outputs, their CRTCs and modes, read from the
// server's current resources (no hardware probe), mode switches through the
// output's CRTC, and a watcher thread with its own connection that selects
// RandR screen, CRTC and output events.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/display/display_service.hpp"
#include "platform/display/x_connection.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

// Free is part of the type, so the deleter holds no state, and unique_ptr skips it for null. Each
// Xlib reply is thus freed on every early return.
template <class T, auto Free>
struct Deleter {
  void operator()(T* value) const { Free(value); }
};
using Resources = std::unique_ptr<XRRScreenResources, Deleter<XRRScreenResources, XRRFreeScreenResources>>;
using OutputInfo = std::unique_ptr<XRROutputInfo, Deleter<XRROutputInfo, XRRFreeOutputInfo>>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, Deleter<XRRCrtcInfo, XRRFreeCrtcInfo>>;

// Tests bits instead of comparing values, because the same mask can also carry reflection:
// RR_Rotate_90 | RR_Reflect_X still gives 90.
double degrees(Rotation rotation) {
  if (rotation & RR_Rotate_90) return 90;
  if (rotation & RR_Rotate_180) return 180;
  if (rotation & RR_Rotate_270) return 270;
  return 0;
}

// Outputs and CRTCs name their modes by id alone; the sizes and timings are in the resources'
// table. The result is a copy and stays valid after the resources are freed.
std::optional<DisplayMode> modeOf(const XRRScreenResources& resources, RRMode id) {
  for (int i = 0; i < resources.nmode; ++i) {
    const XRRModeInfo& info = resources.modes[i];
    if (info.id != id) continue;
    const double totals = static_cast<double>(info.hTotal) * static_cast<double>(info.vTotal);
    // For example, a dot clock of 148500000 with totals of 2200 × 1125 gives 60 Hz. Zero totals
    // would divide by zero, so they give 0.
    const double refresh = totals > 0 ? static_cast<double>(info.dotClock) / totals : 0;
    const bool usable = (info.modeFlags & (RR_Interlace | RR_DoubleScan)) == 0;
    return DisplayMode{static_cast<std::uint32_t>(info.id), info.width, info.height, refresh, usable};
  }
  return std::nullopt;
}

bool offers(const XRROutputInfo& output, RRMode mode) {
  for (int i = 0; i < output.nmode; ++i) {
    if (output.modes[i] == mode) return true;
  }
  return false;
}

// At 90 or 270 degrees a mode's width and height change places on the screen.
bool sideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

bool randrPresent(::Display* display) {
  int events = 0;
  int errors = 0;
  return XRRQueryExtension(display, &events, &errors) != 0;
}

// lock_ serialises every use of the connection, which is not thread-safe itself. It is not
// recursive either, so the public methods share read() and do not call each other. Watching uses a
// separate connection and takes no lock here.
class XrandrDisplayService final : public DisplayService {
 public:
  explicit XrandrDisplayService(std::string name) : name_(std::move(name)) {}

  std::vector<DisplayDescription> displays() override {
    std::lock_guard guard(lock_);
    return read();
  }

  std::optional<DisplayDescription> display(std::uint32_t id) override {
    std::lock_guard guard(lock_);
    for (auto& description : read()) {
      if (description.id == id) return description;
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> mainDisplay() override {
    std::lock_guard guard(lock_);
    const auto all = read();
    // Asked after read(), which opens the connection; that is still null if no server answered or
    // it lacks RandR.
    const RROutput primary = connection_ ? XRRGetOutputPrimary(connection_->get(), root()) : None;
    std::optional<std::uint32_t> firstActive;
    for (const auto& description : all) {
      if (!description.active) continue;
      // The primary counts only while active; an inactive one was skipped above, and the first
      // active display is returned instead.
      if (description.id == primary) return description.id;
      if (!firstActive) firstActive = description.id;
    }
    return firstActive;
  }

  std::unique_ptr<DisplayWatch> watch(std::function<void()> changed) override;

  std::optional<std::vector<DisplayMode>> modes(std::uint32_t id) override {
    std::lock_guard guard(lock_);
    if (!connect()) return std::nullopt;
    const Resources resources(XRRGetScreenResourcesCurrent(connection_->get(), root()));
    if (!resources) return std::nullopt;
    const OutputInfo output = outputInfo(*resources, id);
    if (!output) return std::nullopt;
    std::vector<DisplayMode> result;
    for (int i = 0; i < output->nmode; ++i) {
      if (auto mode = modeOf(*resources, output->modes[i])) result.push_back(*mode);
    }
    // A server lost during the loop could leave the list short, so it is reported as unreadable
    // and not as a display with few modes.
    if (connection_->broken()) return std::nullopt;
    return result;
  }

  int setMode(std::uint32_t id, std::uint32_t modeID) override {
    std::lock_guard guard(lock_);
    if (!connect()) return kModeSwitchFailed;
    ::Display* display = connection_->get();
    // Read afresh for each switch: the request carries this snapshot's configuration timestamp,
    // and a server reconfigured since then can answer with status 1.
    const Resources resources(XRRGetScreenResourcesCurrent(display, root()));
    if (!resources) return kModeSwitchFailed;
    const OutputInfo output = outputInfo(*resources, id);
    const RRMode mode = modeID;
    // An output without a CRTC is not being driven, so there is no position or rotation to keep.
    if (!output || output->crtc == None || !offers(*output, mode)) return kModeSwitchFailed;
    const CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), output->crtc));
    const auto target = modeOf(*resources, mode);
    if (!crtc || crtc->mode == None || !target) return kModeSwitchFailed;
    const bool turned = sideways(crtc->rotation);
    // The far edge the CRTC will reach. A 1920×1080 mode turned by 90 degrees at (1280, 0) covers
    // 1080×1920, so the screen must be at least 2360×1920.
    growScreen(crtc->x + static_cast<int>(turned ? target->height : target->width),
               crtc->y + static_cast<int>(turned ? target->width : target->height));
    // Position, rotation and the output list are passed back as just read. The request sets the
    // CRTC's whole state, so an output left out of the list would stop being driven by it.
    const Status status = XRRSetCrtcConfig(display, resources.get(), output->crtc, CurrentTime, crtc->x, crtc->y, mode,
                                           crtc->rotation, crtc->outputs, crtc->noutput);
    if (connection_->broken()) return kModeSwitchFailed;
    return static_cast<int>(status);
  }

 private:
  ::Window root() const { return DefaultRootWindow(connection_->get()); }

  // With lock_ held: the output `id` among the resources' outputs.
  OutputInfo outputInfo(XRRScreenResources& resources, std::uint32_t id) {
    for (int i = 0; i < resources.noutput; ++i) {
      // An id that is not listed ends as null without a request to the server.
      if (resources.outputs[i] != id) continue;
      return OutputInfo(XRRGetOutputInfo(connection_->get(), &resources, resources.outputs[i]));
    }
    return nullptr;
  }

  // With lock_ held: makes the screen at least width × height, keeping its
  // pixel density. A size the server refuses leaves it as it was, and the
  // switch that needed it fails.
  void growScreen(int width, int height) {
    ::Display* display = connection_->get();
    ::Window rootWindow = 0;
    int x = 0;
    int y = 0;
    unsigned int currentWidth = 0;
    unsigned int currentHeight = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // Asks the server for the root window's present size. DisplayWidth and DisplayHeight hold what
    // Xlib has cached, which may be older.
    if (!XGetGeometry(display, root(), &rootWindow, &x, &y, &currentWidth, &currentHeight, &border, &depth)) return;
    // Each side grows on its own and neither shrinks, since other displays may lie in the rest of
    // the screen.
    const int newWidth = std::max(width, static_cast<int>(currentWidth));
    const int newHeight = std::max(height, static_cast<int>(currentHeight));
    if (newWidth == static_cast<int>(currentWidth) && newHeight == static_cast<int>(currentHeight)) return;
    const int screen = DefaultScreen(display);
    const auto millimetres = [](int pixels, int knownPixels, int knownMillimetres) {
      // Without a known physical size, 1920 pixels become 1920 × 254 / 960 = 508 mm.
      if (knownPixels <= 0 || knownMillimetres <= 0) return pixels * 254 / 960;  // 96 dpi
      // Scales the known size: if 1280 pixels are 338 mm, 2560 become 676 mm. The product is taken
      // in long long so that it cannot overflow an int.
      return static_cast<int>(static_cast<long long>(pixels) * knownMillimetres / knownPixels);
    };
    XRRSetScreenSize(display, root(), newWidth, newHeight,
                     millimetres(newWidth, DisplayWidth(display, screen), DisplayWidthMM(display, screen)),
                     millimetres(newHeight, DisplayHeight(display, screen), DisplayHeightMM(display, screen)));
  }

  // With lock_ held: a usable connection, opened again after a lost one.
  bool connect() {
    if (connection_ && !connection_->broken()) return true;
    connection_.reset();
    auto connection = XConnection::open(name_);
    // Stored only once RandR is found; otherwise connection_ stays null and the next call tries
    // again.
    if (!connection || !randrPresent(connection->get())) return false;
    connection_ = std::move(connection);
    return true;
  }

  // With lock_ held: every output with its state, or an empty list when no server can be read. An
  // output whose details cannot be fetched is left out, while a disconnected one is kept as
  // inactive.
  std::vector<DisplayDescription> read() {
    std::vector<DisplayDescription> result;
    if (!connect()) return result;
    ::Display* display = connection_->get();
    const Resources resources(XRRGetScreenResourcesCurrent(display, root()));
    if (!resources) return result;
    for (int i = 0; i < resources->noutput; ++i) {
      const OutputInfo output(XRRGetOutputInfo(display, resources.get(), resources->outputs[i]));
      if (!output) continue;
      DisplayDescription description;
      description.id = static_cast<std::uint32_t>(resources->outputs[i]);
      description.name.assign(output->name, static_cast<std::size_t>(output->nameLen));
      description.widthMillimetres = static_cast<double>(output->mm_width);
      description.heightMillimetres = static_cast<double>(output->mm_height);
      if (output->connection == RR_Connected && output->crtc != None) {
        const CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), output->crtc));
        // Both the connection and a CRTC with a mode and a real size are needed; failing that, the
        // bounds stay empty and the mode unset.
        if (crtc && crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
          description.active = true;
          description.bounds = {static_cast<double>(crtc->x), static_cast<double>(crtc->y),
                                static_cast<double>(crtc->width), static_cast<double>(crtc->height)};
          // The CRTC's size already has the rotation applied, unlike the mode's: 1920×1080 turned
          // by 90 degrees reads 1080×1920 here.
          description.pixelsWide = crtc->width;
          description.pixelsHigh = crtc->height;
          description.rotation = degrees(crtc->rotation);
          description.mode = modeOf(*resources, crtc->mode);
        }
      }
      result.push_back(std::move(description));
    }
    // Replies missing after a lost server would look like missing outputs, so a partial list is
    // dropped.
    if (connection_->broken()) return {};
    return result;
  }

  const std::string name_;
  std::mutex lock_;
  std::unique_ptr<XConnection> connection_;
};

// A thread with its own connection: each RandR event is one change. A lost
// server counts as a change too; the thread then connects again, once a
// second, until it is stopped. The first connection is made and its events
// selected before watch() returns, so no change after that is missed.
class XrandrWatch final : public DisplayWatch {
 public:
  // Connects and selects on the caller's thread, so a failure can be returned as null before any
  // thread exists.
  static std::unique_ptr<XrandrWatch> start(std::string name, std::function<void()> changed) {
    auto connection = XConnection::open(name);
    if (!connection) return nullptr;
    const auto eventBase = select(*connection);
    if (!eventBase) return nullptr;
    return std::unique_ptr<XrandrWatch>(
        new XrandrWatch(std::move(name), std::move(changed), std::move(connection), *eventBase));
  }

  ~XrandrWatch() override {
    const std::uint64_t one = 1;
    // The eventfd is never read, so it stays readable after this write. Whichever poll the thread
    // reaches next, in listen() or in stopped(), returns at once.
    [[maybe_unused]] const auto ignored = ::write(stop_.get(), &one, sizeof one);
    // After the join no callback can run any more. It waits for one in progress, which is why a
    // callback must not destroy its own watch.
    thread_.join();
  }

 private:
  XrandrWatch(std::string name, std::function<void()> changed, std::unique_ptr<XConnection> connection, int eventBase)
      : name_(std::move(name)), changed_(std::move(changed)), stop_(::eventfd(0, EFD_CLOEXEC)) {
    // Started in the body, once name_, changed_ and stop_ are ready for it. The connection moves
    // into the thread, which alone uses it from then on.
    thread_ = std::thread([this, connection = std::move(connection), eventBase]() mutable {
      run(std::move(connection), eventBase);
    });
  }

  // The RandR event base after selecting screen, CRTC and output events.
  static std::optional<int> select(XConnection& connection) {
    ::Display* display = connection.get();
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Waits until the server has handled the selection; a request still in the output buffer would
    // let changes slip by.
    XSync(display, False);
    if (connection.broken()) return std::nullopt;
    return eventBase;
  }

  // Sleeps for up to `wait` but wakes as soon as the destructor signals, so it serves as both the
  // retry delay and the stop check.
  bool stopped(std::chrono::milliseconds wait) {
    pollfd stop{stop_.get(), POLLIN, 0};
    return ::poll(&stop, 1, static_cast<int>(wait.count())) > 0;
  }

  void run(std::unique_ptr<XConnection> connection, int eventBase) {
    while (true) {
      listen(*connection, eventBase);
      // listen() returns for two reasons, and an intact connection means it was the stop signal.
      if (!connection->broken()) return;  // stopped
      connection.reset();
      // Reported while disconnected, so that a callback reading the displays can learn that they
      // are gone; the second call below follows the reconnection.
      changed_();
      // Until the server answers again (its displays may differ by then).
      while (!connection) {
        if (stopped(1s)) return;
        connection = XConnection::open(name_);
        const auto base = connection ? select(*connection) : std::nullopt;
        if (!base) connection.reset();
        else eventBase = *base;
      }
      changed_();
    }
  }

  // Until stopped (returns with the connection intact) or the server is lost.
  void listen(XConnection& connection, int eventBase) {
    ::Display* display = connection.get();
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    while (!connection.broken()) {
      // Drained before the poll: events Xlib has already read into its queue no longer make the
      // socket readable, so polling first could sleep on them.
      while (XPending(display) > 0 && !connection.broken()) {
        XEvent event;
        XNextEvent(display, &event);
        // Refreshes the screen size Xlib caches for this connection, which it does not do by
        // itself for RandR events.
        XRRUpdateConfiguration(&event);
        const int type = event.type - eventBase;
        // Event types count from the base: with a base of 89, a screen change is 89 and RRNotify,
        // which carries CRTC and output changes, is 90.
        if (type == RRScreenChangeNotify || type == RRNotify) changed_();
      }
      if (connection.broken()) return;
      // No timeout: either an event, the loss of the server or the stop signal wakes it. A poll
      // interrupted by a signal is simply repeated.
      if (::poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents != 0) return;
    }
  }

  const std::string name_;
  const std::function<void()> changed_;
  UniqueFd stop_;
  // Declared last, so the members its thread uses are initialised before it.
  std::thread thread_;
};

// The callback runs on the watch's thread without lock_ held, so it may call back into this
// service.
std::unique_ptr<DisplayWatch> XrandrDisplayService::watch(std::function<void()> changed) {
  return XrandrWatch::start(name_, std::move(changed));
}

}  // namespace

std::shared_ptr<DisplayService> systemDisplayService() {
  // Created on the first call, which the language makes safe from several threads. The empty name
  // selects $DISPLAY, and no connection is opened until a method needs one.
  static const std::shared_ptr<DisplayService> service = std::make_shared<XrandrDisplayService>(std::string());
  return service;
}

std::shared_ptr<DisplayService> xrandrDisplayService(std::string displayName) {
  return std::make_shared<XrandrDisplayService>(std::move(displayName));
}

}  // namespace zyl::platform
