#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/capture/tests/xvfb_test_display.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kNoDisplay = "zyl-stream: no X display is reachable (set DISPLAY or start an X server)\n";

// True when a top-level window on `display` carries `title`.
bool hasTopLevelWindow(Display* display, const std::string& title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        XFetchName(display, children[i], &name) && name) {
      found = title == name;
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

TEST(ZylStreamApplication, WithoutADisplayItSaysSoAndEnds) {
  for (const std::string display : {"unset", ":65000"}) {
    const std::string script = display == "unset" ? R"(unset DISPLAY; exec "$0" 2>&1)" : R"(exec "$0" 2>&1)";
    zyl::test::ChildProcess child("/bin/sh", {"-c", script, ZYL_STREAM_EXECUTABLE}, {{"DISPLAY", display}});
    EXPECT_EQ(child.remainingOutput(10s), kNoDisplay) << display;
    EXPECT_EQ(child.wait(10s), 1) << display;
  }
}

TEST(ZylStreamApplication, OpensTheHostWindowOnTheDisplay) {
  const zyl::test::TempFolder home;
  const auto displayName = zyl::test::xvfbDisplayName();
  zyl::test::ChildProcess child(ZYL_STREAM_EXECUTABLE, {},
                                {{"DISPLAY", displayName},
                                 {"HOME", home.path().string()},
                                 {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                 {"XDG_DATA_HOME", (home.path() / "data").string()},
                                 {"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()}});
  Display* display = XOpenDisplay(displayName.c_str());
  ASSERT_NE(display, nullptr);
  bool opened = false;
  for (int attempt = 0; attempt < 300 && !opened; ++attempt) {
    opened = hasTopLevelWindow(display, "ZYL Stream");
    if (!opened) std::this_thread::sleep_for(100ms);
  }
  XCloseDisplay(display);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(child.wait(0ms).has_value()) << "the application ended by itself";
}

}  // namespace
