// The built zyl-stream as the mobile client, under the tests' Xvfb with a
// home of its own: --mobile-client opens one window of the client alone
// and holds its own lock; a second start of either form raises it and ends
// silently creating nothing;
// closing the window quits; --tv-client is the same client full screen
// under the same lock. The application without the switch shows no
// client window until its "Jendela" menu's "Buka Klien Seluler" starts a
// second process whose window appears.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/tests/helpers/await_state.hpp"
#include "app/tests/helpers/process_table.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

// Xlib after gtest: its macros would break gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;
using zyl::test::ChildProcess;

// No session bus here: without an address libdbus would start one by forking
// the client while its other threads run, and the child can hang in malloc.
std::map<std::string, std::string> environmentOf(const zyl::test::TempFolder& home) {
  return {{"DISPLAY", zyl::test::xvfbDisplayName()},
          {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
          {"HOME", home.path().string()},
          {"XDG_CONFIG_HOME", (home.path() / "config").string()},
          {"XDG_DATA_HOME", (home.path() / "data").string()},
          {"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()}};
}

std::filesystem::path folderOf(const zyl::test::TempFolder& home) { return home.path() / "data" / "com.zyl.stream"; }

bool awaitState(const std::function<bool()>& done, std::chrono::milliseconds within = 120s) {
  return zyl::app_test::awaitState(done, within);
}

std::set<std::string> listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The tests' X server: windows by title and process, pixels, and XTest.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(zyl::test::xvfbDisplayName().c_str())) {
    // A window that just went makes a request fail; that is no fault here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool open() const { return display_ != nullptr; }

  // The viewable top-level windows, each with its title and process.
  struct Shown {
    Window window;
    std::string title;
    pid_t pid;
  };
  std::vector<Shown> windows() {
    std::vector<Shown> found;
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      Shown shown{children[i], {}, -1};
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        shown.title = name;
        XFree(name);
      }
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data) {
        if (items == 1) shown.pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
      }
      found.push_back(shown);
    }
    if (children) XFree(children);
    return found;
  }
  std::vector<Shown> windowsOf(pid_t pid, const std::string& title = {}) {
    auto all = windows();
    std::erase_if(all, [&](const Shown& s) { return s.pid != pid || (!title.empty() && s.title != title); });
    return all;
  }
  // The whole screen.
  Box whole() const { return {0, 0, DisplayWidth(display_, 0), DisplayHeight(display_, 0)}; }
  Box frame(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
  }
  // The columns (or rows) of `area` that hold a strong contrast (text
  // on its ground), grouped into runs at least `gap` apart: where texts lie.
  std::vector<std::pair<int, int>> runs(const Box& area, bool columns, int gap) {
    std::vector<std::pair<int, int>> found;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes,
                              ZPixmap);
    if (!image) return found;
    const auto luma = [&](int x, int y) {
      const unsigned long rgb = XGetPixel(image, x, y);
      return static_cast<int>((((rgb >> 16) & 0xff) * 299 + ((rgb >> 8) & 0xff) * 587 + (rgb & 0xff) * 114) / 1000);
    };
    const int length = columns ? area.width : area.height;
    const int across = columns ? area.height : area.width;
    int last = -gap - 1;
    for (int along = 0; along < length; ++along) {
      int lowest = 255, highest = 0;
      for (int a = 0; a < across; ++a) {
        const int value = columns ? luma(along, a) : luma(a, along);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
      }
      const bool marked = highest - lowest > 80;
      if (!marked) continue;
      if (along - last > gap) found.emplace_back(along, along);
      found.back().second = along;
      last = along;
    }
    XDestroyImage(image);
    return found;
  }
  // A plain window over `area`, mapped on top of every other.
  Window cover(const Box& area) {
    const Window made = XCreateSimpleWindow(display_, DefaultRootWindow(display_), area.x, area.y,
                                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0,
                                            0, 0x202020);
    XMapRaised(display_, made);
    XSync(display_, False);
    return made;
  }
  void destroy(Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }
  // Whether `upper` is stacked above `lower` among the top-level windows.
  bool above(Window upper, Window lower) {
    const auto all = windows();  // bottom to top
    const auto at = [&](Window w) {
      return std::find_if(all.begin(), all.end(), [&](const Shown& s) { return s.window == w; }) - all.begin();
    };
    const auto u = at(upper), l = at(lower);
    return u < static_cast<std::ptrdiff_t>(all.size()) && l < static_cast<std::ptrdiff_t>(all.size()) && u > l;
  }
  void click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // The window manager's close button.
  void close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_;
};

std::unique_ptr<ChildProcess> startClient(const zyl::test::TempFolder& home) {
  return std::make_unique<ChildProcess>(ZYL_STREAM_EXECUTABLE, std::vector<std::string>{"--mobile-client"},
                                        environmentOf(home));
}

TEST(ZylStreamMobileClient, OneWindowOfItsOwnLockASecondStartRaisesItAndClosingQuits) {
  const zyl::test::TempFolder home;
  Screen screen;
  ASSERT_TRUE(screen.open());
  const auto client = startClient(home);
  std::vector<Screen::Shown> shown;
  ASSERT_TRUE(awaitState([&] {
    shown = screen.windowsOf(client->pid(), "ZYL Stream");
    return shown.size() == 1;
  })) << "the client's window shows";
  const Box frame = screen.frame(shown.front().window);
  EXPECT_EQ(frame.width, 1024);
  EXPECT_EQ(frame.height, 768);

  const auto folder = folderOf(home);
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const auto before = listing(folder);
  EXPECT_EQ(before, (std::set<std::string>{"mobile-client.lock", "mobile-client.sock"}))
      << "the client alone: no application lock or socket";
  EXPECT_EQ(std::filesystem::status(folder / "mobile-client.lock").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Another window over the client; either form's second start brings it back.
  for (const char* form : {"--mobile-client", "--tv-client"}) {
    const Window over = screen.cover(frame);
    ASSERT_TRUE(screen.above(over, shown.front().window)) << form;
    ChildProcess second(ZYL_STREAM_EXECUTABLE, {form}, environmentOf(home));
    EXPECT_EQ(second.wait(60s), 0) << form;
    EXPECT_EQ(second.remainingOutput(5s), "") << form << " is silent";
    EXPECT_TRUE(awaitState([&] { return screen.above(shown.front().window, over); }, 30s))
        << form << ": the running client comes to the front";
    EXPECT_EQ(listing(folder), before) << form;
    EXPECT_TRUE(screen.windowsOf(second.pid()).empty()) << form << ": the second start showed nothing";
    EXPECT_EQ(screen.windowsOf(client->pid(), "ZYL Stream").size(), 1u) << form;
    screen.destroy(over);
  }

  screen.close(shown.front().window);
  EXPECT_EQ(client->wait(60s), 0) << "closing the window quits";
}

TEST(ZylStreamMobileClient, TheTelevisionFormFillsTheScreenAndSharesTheClientsLock) {
  const zyl::test::TempFolder home;
  Screen screen;
  ASSERT_TRUE(screen.open());
  ChildProcess television(ZYL_STREAM_EXECUTABLE, {"--tv-client"}, environmentOf(home));
  std::vector<Screen::Shown> shown;
  ASSERT_TRUE(awaitState([&] {
    shown = screen.windowsOf(television.pid(), "ZYL Stream");
    return shown.size() == 1;
  })) << "the television client's window shows";
  const Box whole = screen.whole();
  EXPECT_TRUE(awaitState([&] {
    const Box frame = screen.frame(shown.front().window);
    return frame.x == 0 && frame.y == 0 && frame.width == whole.width && frame.height == whole.height;
  })) << "it fills the screen";
  const auto folder = folderOf(home);
  const auto before = listing(folder);
  EXPECT_EQ(before, (std::set<std::string>{"mobile-client.lock", "mobile-client.sock"}));

  // One form at a time: either second start finds the lock held.
  for (const char* form : {"--mobile-client", "--tv-client"}) {
    ChildProcess second(ZYL_STREAM_EXECUTABLE, {form}, environmentOf(home));
    EXPECT_EQ(second.wait(60s), 0) << form;
    EXPECT_EQ(second.remainingOutput(5s), "") << form << " is silent";
    EXPECT_TRUE(screen.windowsOf(second.pid()).empty()) << form;
  }
  EXPECT_EQ(listing(folder), before);

  screen.close(shown.front().window);
  EXPECT_EQ(television.wait(60s), 0) << "closing the window quits";
}

TEST(ZylStreamMobileClient, TheApplicationOpensItOnlyThroughItsWindowMenu) {
  const zyl::test::TempFolder home;
  Screen screen;
  ASSERT_TRUE(screen.open());
  ChildProcess app(ZYL_STREAM_EXECUTABLE, {}, environmentOf(home));
  std::vector<Screen::Shown> main;
  ASSERT_TRUE(awaitState([&] {
    main = screen.windowsOf(app.pid(), "ZYL Stream");
    return main.size() == 1;
  })) << "the main window shows";
  const auto others = [&] {
    auto all = screen.windows();
    std::erase_if(all, [&](const Screen::Shown& s) { return s.pid == app.pid() || s.title != "ZYL Stream"; });
    return all;
  };
  EXPECT_TRUE(others().empty()) << "no client window without the menu item";
  // The client is a detached second process: it is stopped on every end.
  const struct Reaper {
    std::function<void()> reap;
    ~Reaper() { reap(); }
  } reaper{[&] {
    for (const auto& shown : others()) ::kill(shown.pid, SIGKILL);
  }};

  // The menu bar's third title, "Jendela", then its third item.
  const Box window = screen.frame(main.front().window);
  std::vector<std::pair<int, int>> titles;
  ASSERT_TRUE(awaitState([&] {
    titles = screen.runs({window.x, window.y, std::min(window.width, 600), 20}, true, 10);
    return titles.size() >= 3;
  })) << "the menu bar shows its titles: " << testing::PrintToString(titles) << " in " << window.x << "," << window.y
      << " " << window.width << "x" << window.height;
  const auto before = screen.windowsOf(app.pid());
  screen.click(window.x + (titles[2].first + titles[2].second) / 2, window.y + 10);
  std::optional<Window> menu;
  ASSERT_TRUE(awaitState([&] {
    for (const auto& shown : screen.windowsOf(app.pid())) {
      if (std::none_of(before.begin(), before.end(), [&](const Screen::Shown& b) { return b.window == shown.window; }))
        menu = shown.window;
    }
    return menu.has_value();
  })) << "the Jendela menu opens";
  const Box popup = screen.frame(*menu);
  std::vector<std::pair<int, int>> rows;
  ASSERT_TRUE(awaitState([&] {
    // The texts' column band, clear of the popup's frame.
    rows = screen.runs({popup.x + 24, popup.y + 2, std::max(popup.width - 48, 1), popup.height - 4}, false, 4);
    return rows.size() >= 3;
  })) << "the menu lists its items";
  screen.click(popup.x + popup.width / 2, popup.y + 2 + (rows[2].first + rows[2].second) / 2);

  std::vector<Screen::Shown> client;
  ASSERT_TRUE(awaitState([&] {
    client = others();
    return client.size() == 1;
  })) << "a second process shows the client's window";
  const pid_t clientPid = client.front().pid;
  EXPECT_NE(clientPid, app.pid());
  EXPECT_TRUE(std::filesystem::exists(folderOf(home) / "mobile-client.lock"));
  // Beside the application, whose player listener holds the receiver's
  // port, the client still runs.
  EXPECT_TRUE(zyl::app_test::running(clientPid));

  ASSERT_EQ(::kill(clientPid, SIGTERM), 0);
  EXPECT_TRUE(awaitState([&] { return !zyl::app_test::running(clientPid); })) << "the client quits on SIGTERM";
  EXPECT_TRUE(zyl::app_test::running(app.pid())) << "the application runs on";
  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  EXPECT_EQ(app.wait(60s), 0);
}

}  // namespace
