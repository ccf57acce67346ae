// A person's road through the built zyl-stream, driven from outside as a
// person drives it: a host (zyl-test-host-peer on the synthetic screen) in
// one network namespace of the test, zyl-stream under an Xvfb of its own
// in another, the two joined by a veth link. The test finds the windows on
// the display by their titles, clicks and types with XTest at the places
// the fixed main window and the player's windows lay their controls out,
// and reads the screens from their grabs.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/helpers/await_state.hpp"
#include "app/tests/helpers/process_table.hpp"
#include "platform/json.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/network_namespace.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

// Xlib after gtest: its macros would break gtest's headers.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::test::ChildProcess;

// The X server's windows and /proc change without telling this process.
bool awaitState(const std::function<bool()>& done, std::chrono::milliseconds within = 120s) {
  return zyl::app_test::awaitState(done, within);
}

// Reads a child's output on a thread of its own, so a chatty child never
// blocks on a full pipe: JSON lines become events a test waits for, the
// others are kept as they are.
class OutputReader {
 public:
  explicit OutputReader(ChildProcess& child)
      : thread_([this, &child](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const auto line = child.readLine(100ms);
            if (!line) continue;
            const Json event = Json::parse(*line, nullptr, false);
            std::lock_guard lock(mutex_);
            if (event.is_object()) events_.push_back(event);
            else lines_.push_back(*line);
            changed_.notify_all();
          }
        }) {}
  // Stops reading (before the child is waited for).
  void stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

  // The next event named `name` not taken before; empty when none came in `within`.
  Json awaitEvent(const std::string& name, std::chrono::milliseconds within = 120s) {
    std::unique_lock lock(mutex_);
    Json found = Json::object();
    changed_.wait_for(lock, within, [&] {
      for (; next_ < events_.size(); ++next_) {
        if (events_[next_].value("event", "") == name) {
          found = events_[next_++];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Whether a line starting with `prefix` came within `within`.
  bool awaitLine(const std::string& prefix, std::chrono::milliseconds within = 120s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] {
      return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& line) { return line.starts_with(prefix); });
    });
  }
  // Everything read so far, for a failure's report.
  std::string transcript() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    for (const auto& event : events_) text += event.dump() + "\n";
    return text;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
  std::size_t next_ = 0;
  std::vector<std::string> lines_;
  std::jthread thread_;
};

struct Finally {
  std::function<void()> run;
  ~Finally() { run(); }
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// What part of the screen shows: 0xRRGGBB pixels, row by row.
struct Grab {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  static int luma(std::uint32_t rgb) {
    return (((rgb >> 16) & 0xff) * 299 + ((rgb >> 8) & 0xff) * 587 + (rgb & 0xff) * 114) / 1000;
  }
};

// The player's X server: its windows, its pixels, and XTest input.
class Screen {
 public:
  // Windows come and go while the test looks at them: a request about one
  // that has just gone fails, which Xlib's default handler ends the process for.
  explicit Screen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool open() const { return display_ != nullptr; }

  // The viewable top-level windows of `pid`, by title.
  std::map<Window, std::string> windowsOf(pid_t pid) {
    std::map<Window, std::string> found;
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      bool ours = false;
      if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data) {
        ours = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
      }
      if (ours) found[children[i]] = title(children[i]);
    }
    if (children) XFree(children);
    return found;
  }
  // The one viewable window of `pid` titled `title`, once there.
  std::optional<Window> awaitWindow(pid_t pid, const std::string& title, std::chrono::milliseconds within = 120s) {
    std::optional<Window> window;
    awaitState([&] {
      for (const auto& [found, name] : windowsOf(pid)) {
        if (name == title) window = found;
      }
      return window.has_value();
    }, within);
    return window;
  }
  // Where a window lies on the screen.
  Rect frame(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
  }
  // What the screen shows of `area`, as a person sees it.
  Grab grab(const Rect& area) {
    Grab grab;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes,
                              ZPixmap);
    if (!image) return grab;
    grab.width = area.width;
    grab.height = area.height;
    grab.pixels.resize(static_cast<std::size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        grab.pixels[static_cast<std::size_t>(y) * area.width + x] =
            static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff);
      }
    }
    XDestroyImage(image);
    return grab;
  }
  Grab grab(Window window) { return grab(frame(window)); }

  // A click of the first button at (x, y) of `window`.
  void click(Window window, int x, int y) {
    const Rect at = frame(window);
    XTestFakeMotionEvent(display_, -1, at.x + x, at.y + y, CurrentTime);
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // Raises `window` and gives it the keyboard, as a click on it would
  // without landing on anything inside.
  void focus(Window window) {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // A key (an X keysym) pressed and released with Control held or not,
  // into the window that has the focus.
  void press(KeySym key, bool control = false) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
    if (control) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
    XSync(display_, False);
  }
  // The pointer to (x, y) of the screen.
  void moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }

 private:
  std::string title(Window window) {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &items, &after, &data) == Success &&
        data) {
      text.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
      return text;
    }
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) {
      text = name;
      XFree(name);
    }
    return text;
  }

  Display* display_;
};

// The processes whose parent is `parent`, with their start times.
std::set<std::pair<pid_t, std::string>> childrenOf(pid_t parent) {
  std::set<std::pair<pid_t, std::string>> children;
  for (const pid_t child : zyl::app_test::childrenOf(parent)) children.emplace(child, zyl::app_test::startTime(child));
  return children;
}

// Whether the process of `pid` started at `since` still runs.
bool running(pid_t pid, const std::string& since) {
  return zyl::app_test::running(pid) && zyl::app_test::startTime(pid) == since;
}

// A place holds the accent colour: most of its pixels are strongly coloured.
bool accented(const Grab& grab, const Rect& place) {
  if (grab.width < place.x + place.width || grab.height < place.y + place.height) return false;
  int coloured = 0;
  for (int y = place.y; y < place.y + place.height; ++y) {
    for (int x = place.x; x < place.x + place.width; ++x) {
      const std::uint32_t rgb = grab.at(x, y);
      const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
      if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
    }
  }
  return coloured * 2 > place.width * place.height;
}

// The column of the pattern's light band when the grab shows the host's
// pattern: a dark neutral ground over most of the picture, and one column
// lit over most of its height.
std::optional<int> patternBand(const Grab& grab) {
  if (grab.width == 0) return std::nullopt;
  long dark = 0;
  std::vector<int> lit(static_cast<std::size_t>(grab.width), 0);
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      const std::uint32_t rgb = grab.at(x, y);
      const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
      const bool neutral = std::max({r, g, b}) - std::min({r, g, b}) < 24;
      const int luma = Grab::luma(rgb);
      if (neutral && luma < 60) ++dark;
      if (neutral && luma > 150) ++lit[static_cast<std::size_t>(x)];
    }
  }
  if (dark * 2 < static_cast<long>(grab.width) * grab.height) return std::nullopt;
  const auto brightest = std::max_element(lit.begin(), lit.end());
  if (*brightest * 2 < grab.height) return std::nullopt;
  return static_cast<int>(brightest - lit.begin());
}

// A grab as a binary PPM, for a failure's report.
void writePicture(const Grab& grab, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << grab.width << ' ' << grab.height << "\n255\n";
  for (const std::uint32_t rgb : grab.pixels) {
    const char pixel[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
    out.write(pixel, 3);
  }
}

// Whether the device inventory at `path` holds a finished inspection.
bool inventoryComplete(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return false;
  const Json inventory = Json::parse(in, nullptr, false);
  return inventory.is_object() && inventory.value("complete", false) && inventory.value("failure", Json()).is_null();
}

// Every pixel of the place is the same.
bool uniform(const Grab& grab, const Rect& place) {
  if (grab.width < place.x + place.width || grab.height < place.y + place.height) return false;
  for (int y = place.y; y < place.y + place.height; ++y) {
    for (int x = place.x; x < place.x + place.width; ++x) {
      if (grab.at(x, y) != grab.at(place.x, place.y)) return false;
    }
  }
  return true;
}

// Places in the main window (its menu bar, then the fixed 1152 x 648 content).
// The header's "Player" tab.
constexpr Rect kPlayerSwitch{238, 54, 1, 1};
// The player's list is empty below its first row; the host's page shows
// its cards there.
constexpr Rect kUnderList{60, 360, 560, 200};
constexpr Rect kRefresh{558, 150, 40, 40};
// The first row's "Hubungkan", in the accent colour once the row is there.
constexpr Rect kFirstRowButton{484, 220, 116, 26};

// In the 640 x 592 draft window: "Send request".
constexpr Rect kSendRequest{560, 560, 1, 1};
// A corner of the screen no window of the road covers.
constexpr Rect kAside{4, 4, 1, 1};
// In the session window, from the middle of its top edge: its toolbar's "Stop".
constexpr Rect kStop{-112, 40, 1, 1};
// In the main window's menu bar: the "ZYL Stream" menu.
constexpr Rect kAppMenu{30, 9, 1, 1};
// In that menu, from its bottom left corner: its last item, the quit.
constexpr Rect kQuitItem{30, 12, 1, 1};
// In the stop question, from its bottom left corner: "Stop sesi" (left of "Batal").
constexpr Rect kStopAnswer{52, 24, 1, 1};

}  // namespace

namespace {

class ZylStreamPlayerRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zyl::test::NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  }

  std::map<std::string, std::string> environment(const zyl::test::TempFolder& home) const {
    return {{"DISPLAY", xvfb->display()},
            {"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home.path() / "config").string()},
            {"XDG_DATA_HOME", (home.path() / "data").string()},
            {"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()}};
  }
  // Up to a live session: zyl-stream shows the host's moving pattern in its
  // session window. Each step asserts; a failure ends the road there.
  void watchHostScreen() {
    hostSide.link(playerSide, "10.231.7.1/24", "10.231.7.2/24");
    {
      const zyl::test::EnteredNetworkNamespace there(hostSide);
      host = std::make_unique<ChildProcess>(
          ZYL_TEST_HOST_PEER, std::vector<std::string>{"--engine", "real", "--codecs", "proven", "--local-consent", "ask",
                                                       "--network", "standard",
                                                       // Input to a log: the host's namespace has no display to type on.
                                                       "--input-log", (hostHome.path() / "input.log").string(),
                                                       "--control-port", "48301", "--input-port", "48302"},
          std::map<std::string, std::string>{{"HOME", hostHome.path().string()}}, true);
    }
    hostEvents = std::make_unique<OutputReader>(*host);
    ASSERT_FALSE(hostEvents->awaitEvent("ready").empty()) << "the host came up";

    {
      const zyl::test::EnteredNetworkNamespace there(playerSide);
      xvfb = zyl::test::XvfbServer::start("1920x1080x24");
      ASSERT_NE(xvfb, nullptr);
      screen = std::make_unique<Screen>(xvfb->display());
      ASSERT_TRUE(screen->open());
      app = std::make_unique<ChildProcess>(ZYL_STREAM_EXECUTABLE, std::vector<std::string>{}, environment(playerHome));
    }
    appOutput = std::make_unique<OutputReader>(*app);
    ASSERT_TRUE(appOutput->awaitLine("ZYL Host: ")) << "zyl-stream came up";
    main = screen->awaitWindow(app->pid(), "ZYL Stream");
    ASSERT_TRUE(main.has_value()) << "the main window shows";
    const Rect frame = screen->frame(*main);
    // The fixed 1152 x 648 content under the window's menu bar.
    ASSERT_EQ(frame.width, 1152);
    ASSERT_GE(frame.height, 648);

    // This computer's decoders are proven first (a minute or more under the
    // sanitizers): a request before that finds none it can offer the host.
    const auto inventory = playerHome.path() / "data" / "ZYL Stream" / "codec" / "device-inventory-v1.json";
    ASSERT_TRUE(awaitState([&] { return inventoryComplete(inventory); }, 600s)) << "zyl-stream proved its decoders";

    // The header's "Player" switch, then the list's refresh button.
    screen->click(*main, kPlayerSwitch.x, kPlayerSwitch.y);
    ASSERT_TRUE(awaitState([&] { return uniform(screen->grab(*main), kUnderList); })) << "the player's list shows";
    screen->click(*main, kRefresh.x + kRefresh.width / 2, kRefresh.y + kRefresh.height / 2);
    ASSERT_TRUE(awaitState([&] { return accented(screen->grab(*main), kFirstRowButton); })) << "the host's row appears";

    // "Hubungkan" opens the first stream's draft; its "Send request" asks the host.
    screen->click(*main, kFirstRowButton.x + kFirstRowButton.width / 2, kFirstRowButton.y + kFirstRowButton.height / 2);
    const auto draft = screen->awaitWindow(app->pid(), "Streaming request");
    ASSERT_TRUE(draft.has_value()) << "the draft window opens";
    screen->click(*draft, kSendRequest.x, kSendRequest.y);
    // Out of the way of the session window to come: a pointer over its picture
    // hands the pointer to the host's desktop, and the toolbar gets no click.
    screen->moveTo(kAside.x, kAside.y);

    // The host's user lets this player in and approves the session.
    ASSERT_FALSE(hostEvents->awaitEvent("request").empty()) << "the host is asked to let the player in";
    host->write("decide accept\n");
    ASSERT_FALSE(hostEvents->awaitEvent("desktopRequest").empty()) << "the host is asked for a session";
    host->write("approve\n");

    ASSERT_TRUE(awaitState([&] { return sessionWindow().has_value(); })) << "the session window opens";
    // The host's pattern: a light band over a dark ground, moving.
    std::set<int> bands;
    const bool moving = awaitState([&] {
      const auto session = sessionWindow();
      const auto band = session ? patternBand(screen->grab(*session)) : std::nullopt;
      if (band) bands.insert(*band);
      return bands.size() >= 2;
    });
    ASSERT_TRUE(moving) << "the session window shows the host's moving pattern";
  }

  // "Stop" in the session window, then the question's "Stop sesi": the host
  // ends the session and its window closes.
  void stopSession() {
    const auto session = sessionWindow();
    ASSERT_TRUE(session.has_value());
    const Rect sessionFrame = screen->frame(*session);
    const auto watching = screen->windowsOf(app->pid());
    screen->click(*session, sessionFrame.width / 2 + kStop.x, kStop.y);
    const std::optional<Window> question = newWindow(watching);
    ASSERT_TRUE(question.has_value()) << "the stop question shows";
    const Rect questionFrame = screen->frame(*question);
    screen->click(*question, kStopAnswer.x, questionFrame.height - kStopAnswer.y);
    const Json ended = hostEvents->awaitEvent("desktopEnded");
    ASSERT_FALSE(ended.empty()) << "the session ends at the host";
    ASSERT_TRUE(awaitState([&] { return !sessionWindow().has_value(); })) << "its window closes";
  }

  // The session window is found by its title each time: its X window is
  // made again when the first frame switches it to GPU drawing.
  std::optional<Window> sessionWindow() {
    for (const auto& [window, title] : screen->windowsOf(app->pid()))
      if (title.ends_with(" — ZYL Stream Session")) return window;
    return std::nullopt;
  }
  // A window of zyl-stream that `before` did not list.
  std::optional<Window> newWindow(const std::map<Window, std::string>& before) {
    std::optional<Window> found;
    awaitState([&] {
      for (const auto& [window, title] : screen->windowsOf(app->pid()))
        if (!before.contains(window)) found = window;
      return found.has_value();
    });
    return found;
  }

  void TearDown() override {
    if (HasFailure() && screen) {
      const auto picture = std::filesystem::temp_directory_path() / "zyl-road-failure.ppm";
      writePicture(screen->grab(Rect{0, 0, 1920, 1080}), picture);
      ADD_FAILURE() << "host:\n" << (hostEvents ? hostEvents->transcript() : "") << "zyl-stream:\n"
                    << (appOutput ? appOutput->transcript() : "") << "the screen: " << picture;
    }
    // Asked to end on every way out, so neither leaves a worker behind.
    if (app && !appEnded) {
      ::kill(app->pid(), SIGTERM);
      app->wait(60s);
    }
    appOutput.reset();
    if (host) {
      host->write("quit\n");
      host->wait(30s);
    }
    hostEvents.reset();
  }

  std::unique_ptr<ChildProcess> host;
  std::unique_ptr<OutputReader> hostEvents;
  std::unique_ptr<ChildProcess> app;
  std::unique_ptr<OutputReader> appOutput;
  bool appEnded = false;
  std::optional<Window> main;
  zyl::test::NetworkNamespace hostSide;
  zyl::test::NetworkNamespace playerSide;
  zyl::test::TempFolder hostHome;
  zyl::test::TempFolder playerHome;
  std::unique_ptr<zyl::test::XvfbServer> xvfb;
  std::unique_ptr<Screen> screen;
};

TEST_F(ZylStreamPlayerRoad, APersonWatchesTheHostsScreenStopsAndConnectsAgainWithOnePressEachTime) {
  watchHostScreen();
  if (HasFatalFailure()) return;

  stopSession();
  if (HasFatalFailure()) return;

  // Once stopped, one press of the paired row's "Hubungkan" asks for a new
  // session, each time.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("session " + std::to_string(round + 1));
    screen->click(*main, kFirstRowButton.x + kFirstRowButton.width / 2, kFirstRowButton.y + kFirstRowButton.height / 2);
    screen->moveTo(kAside.x, kAside.y);
    ASSERT_FALSE(hostEvents->awaitEvent("desktopRequest", 60s).empty()) << "one press asks the host";
    host->write("approve\n");
    ASSERT_TRUE(awaitState([&] {
      const auto session = sessionWindow();
      return session && patternBand(screen->grab(*session)).has_value();
    })) << "the session window shows the host's pattern";
    stopSession();
    if (HasFatalFailure()) return;
  }

  // The workers the application started, then its quit: the main window's
  // "ZYL Stream" menu, its last item "Keluar dari ZYL Stream…".
  const auto workers = childrenOf(app->pid());
  EXPECT_FALSE(workers.empty()) << "the engine worker runs";
  const auto beforeMenu = screen->windowsOf(app->pid());
  screen->click(*main, kAppMenu.x, kAppMenu.y);
  const std::optional<Window> menu = newWindow(beforeMenu);
  ASSERT_TRUE(menu.has_value()) << "the menu opens";
  const Rect menuFrame = screen->frame(*menu);
  screen->click(*menu, kQuitItem.x, menuFrame.height - kQuitItem.y);
  appOutput->stop();
  EXPECT_EQ(app->wait(90s), 0);
  appEnded = true;
  // A worker ends on its own once zyl-stream has gone: its input closes.
  for (const auto& [pid, since] : workers)
    EXPECT_TRUE(awaitState([&] { return !running(pid, since); }, 30s)) << "worker " << pid << " outlived zyl-stream";
}

// Quitting with a live session: Ctrl+Q reviews it ("Player → <name>", the
// alert's default button "Stop semua & keluar"), the host is told the
// session stopped, and zyl-stream ends with status 0 and no worker left.
TEST_F(ZylStreamPlayerRoad, QuittingWithALiveSessionReviewsItAndStopsItAtTheHost) {
  watchHostScreen();
  if (HasFatalFailure()) return;
  const auto workers = childrenOf(app->pid());
  EXPECT_FALSE(workers.empty()) << "the engine worker runs";

  // Ctrl+Q on the main window, under the session window until raised:
  // the review is a sheet on it.
  screen->focus(*main);
  const auto before = screen->windowsOf(app->pid());
  screen->press(XK_q, true);
  const auto review = newWindow(before);
  ASSERT_TRUE(review.has_value()) << "the quit review shows";
  // A person presses Return once the review has the keyboard: shown is not
  // yet focused, and a key before that goes to the window under it.
  screen->focus(*review);
  screen->press(XK_Return);
  ASSERT_FALSE(hostEvents->awaitEvent("desktopEnded").empty()) << "the host hears the session stop";
  appOutput->stop();
  EXPECT_EQ(app->wait(90s), 0);
  appEnded = true;
  // A worker ends on its own once zyl-stream has gone: its input closes.
  for (const auto& [pid, since] : workers)
    EXPECT_TRUE(awaitState([&] { return !running(pid, since); }, 30s)) << "worker " << pid << " outlived zyl-stream";
}

}  // namespace

namespace {

// Places in the mobile client's 1024 x 768 window (the wide header, the
// host list on the right): the first card's platform icon.
constexpr Rect kFirstCardIcon{598, 154, 30, 30};

// The phone and tablet client as its own process finds a Linux host of
// the network by the real scan and shows its card. (An idle host answers
// discovery with the state "offline", so its card does not take taps:
// the desktop session from the card waits for the host to say otherwise.)
TEST_F(ZylStreamPlayerRoad, TheMobileClientShowsALinuxHostOfTheNetworkAsACard) {
  std::filesystem::create_directories(ZYL_ROAD_PICTURES);
  hostSide.link(playerSide, "10.231.8.1/24", "10.231.8.2/24");
  std::unique_ptr<ChildProcess> host;
  {
    const zyl::test::EnteredNetworkNamespace there(hostSide);
    host = std::make_unique<ChildProcess>(
        ZYL_TEST_HOST_PEER, std::vector<std::string>{"--engine", "real", "--codecs", "proven", "--local-consent", "ask",
                                                     "--network", "standard", "--input-log",
                                                     (hostHome.path() / "input.log").string()},
        std::map<std::string, std::string>{{"HOME", hostHome.path().string()}}, true);
  }
  Finally endHost{[&] {
    host->write("quit\n");
    host->wait(30s);
  }};
  OutputReader hostEvents(*host);
  ASSERT_FALSE(hostEvents.awaitEvent("ready").empty()) << "the host came up";

  std::unique_ptr<ChildProcess> client;
  {
    const zyl::test::EnteredNetworkNamespace there(playerSide);
    xvfb = zyl::test::XvfbServer::start("1920x1080x24");
    ASSERT_NE(xvfb, nullptr);
    screen = std::make_unique<Screen>(xvfb->display());
    ASSERT_TRUE(screen->open());
    client = std::make_unique<ChildProcess>(ZYL_STREAM_EXECUTABLE, std::vector<std::string>{"--mobile-client"},
                                            environment(playerHome));
  }
  Finally endClient{[&] {
    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(60s), 0) << "the client quits on SIGTERM";
  }};
  OutputReader clientOutput(*client);
  const auto window = screen->awaitWindow(client->pid(), "ZYL Stream");
  ASSERT_TRUE(window.has_value()) << "the client's window shows";
  Finally report{[&] {
    if (!HasFailure()) return;
    const auto picture = std::filesystem::temp_directory_path() / "zyl-mobile-road-failure.ppm";
    writePicture(screen->grab(Rect{0, 0, 1920, 1080}), picture);
    ADD_FAILURE() << "host:\n" << hostEvents.transcript() << "client:\n" << clientOutput.transcript()
                  << "the screen: " << picture;
  }};
  const Rect frame = screen->frame(*window);
  EXPECT_EQ(frame.width, 1024);
  EXPECT_EQ(frame.height, 768);

  // The first scan after the receiver started finds the host.
  ASSERT_TRUE(awaitState([&] { return accented(screen->grab(*window), kFirstCardIcon); }, 600s))
      << "the host's card appears";
  writePicture(screen->grab(*window), std::filesystem::path(ZYL_ROAD_PICTURES) / "mobile-client-card.ppm");
}

}  // namespace

namespace {

// On the television's full 1920 x 1080 stage (scale 1): a corner of the
// first host card's platform tile, clear of its symbol.
constexpr Rect kTVFirstCardTile{1094, 274, 10, 10};

// The television form of the client as its own process, full screen,
// finds a Linux host of the network by the real scan and shows its card.
// (An idle host answers discovery "offline", so its card takes no focus:
// keys and Return on a card are covered by the root screen's own tests.)
TEST_F(ZylStreamPlayerRoad, TheTelevisionClientShowsALinuxHostOfTheNetworkAsACard) {
  std::filesystem::create_directories(ZYL_ROAD_PICTURES);
  hostSide.link(playerSide, "10.231.9.1/24", "10.231.9.2/24");
  std::unique_ptr<ChildProcess> host;
  {
    const zyl::test::EnteredNetworkNamespace there(hostSide);
    host = std::make_unique<ChildProcess>(
        ZYL_TEST_HOST_PEER, std::vector<std::string>{"--engine", "real", "--codecs", "proven", "--local-consent", "ask",
                                                     "--network", "standard", "--input-log",
                                                     (hostHome.path() / "input.log").string()},
        std::map<std::string, std::string>{{"HOME", hostHome.path().string()}}, true);
  }
  Finally endHost{[&] {
    host->write("quit\n");
    host->wait(30s);
  }};
  OutputReader hostEvents(*host);
  ASSERT_FALSE(hostEvents.awaitEvent("ready").empty()) << "the host came up";

  std::unique_ptr<ChildProcess> client;
  {
    const zyl::test::EnteredNetworkNamespace there(playerSide);
    xvfb = zyl::test::XvfbServer::start("1920x1080x24");
    ASSERT_NE(xvfb, nullptr);
    screen = std::make_unique<Screen>(xvfb->display());
    ASSERT_TRUE(screen->open());
    // This Xvfb shows a shared-memory image of the whole 1920 x 1080 screen
    // as black; Qt's plain image path shows it as drawn.
    auto television = environment(playerHome);
    television["QT_X11_NO_MITSHM"] = "1";
    client = std::make_unique<ChildProcess>(ZYL_STREAM_EXECUTABLE, std::vector<std::string>{"--tv-client"},
                                            television);
  }
  Finally endClient{[&] {
    ::kill(client->pid(), SIGTERM);
    client->wait(60s);
  }};
  OutputReader clientOutput(*client);
  const auto window = screen->awaitWindow(client->pid(), "ZYL Stream");
  ASSERT_TRUE(window.has_value()) << "the client's window shows";
  Finally report{[&] {
    if (!HasFailure()) return;
    const auto picture = std::filesystem::temp_directory_path() / "zyl-tv-road-failure.ppm";
    writePicture(screen->grab(Rect{0, 0, 1920, 1080}), picture);
    ADD_FAILURE() << "host:\n" << hostEvents.transcript() << "client:\n" << clientOutput.transcript()
                  << "the screen: " << picture;
  }};
  ASSERT_TRUE(awaitState([&] {
    const Rect frame = screen->frame(*window);
    return frame.width == 1920 && frame.height == 1080;
  })) << "full screen";

  ASSERT_TRUE(awaitState([&] { return accented(screen->grab(*window), kTVFirstCardTile); }, 600s))
      << "the host's card appears on the canvas";
  writePicture(screen->grab(*window), std::filesystem::path(ZYL_ROAD_PICTURES) / "tv-client-1920.ppm");
}

}  // namespace
