#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/helpers/process_table.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::app_test::childrenOf;
using zyl::app_test::descriptorTargets;
using zyl::app_test::running;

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

// The application with a fresh home of its own on the tests' display.
std::unique_ptr<zyl::test::ChildProcess> startApplication(const zyl::test::TempFolder& home) {
  return std::make_unique<zyl::test::ChildProcess>(
      ZYL_STREAM_EXECUTABLE, std::vector<std::string>{},
      std::map<std::string, std::string>{{"DISPLAY", zyl::test::xvfbDisplayName()},
                                         {"HOME", home.path().string()},
                                         {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                         {"XDG_DATA_HOME", (home.path() / "data").string()},
                                         {"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()}});
}

// The status lines the application printed until the host reported itself
// ready (the last of them), or until its output ended or stayed silent.
std::vector<std::string> statusUntilReady(zyl::test::ChildProcess& child, bool& reported) {
  const std::vector<std::string> ready = {"ZYL Host: Ready for TV connections", "ZYL Host: Siap menerima koneksi TV"};
  std::vector<std::string> shown;
  reported = false;
  while (!reported) {
    const auto line = child.readLine(90s);
    if (!line) break;
    shown.push_back(*line);
    reported = std::find(ready.begin(), ready.end(), *line) != ready.end();
  }
  return shown;
}

// The real host service and worker, in this test's own network namespace.
TEST(ZylStreamApplication, StartsTheHostReportsItReadyAndQuitsLeavingNoWorker) {
  const zyl::test::TempFolder home;
  const auto started = startApplication(home);
  auto& child = *started;
  bool reported = false;
  const std::vector<std::string> shown = statusUntilReady(child, reported);
  ASSERT_TRUE(reported) << testing::PrintToString(shown);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.front(), shown.back()) << "the status line changed on start";

  const auto workers = childrenOf(child.pid());
  ASSERT_FALSE(workers.empty()) << "the engine worker runs";
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  // The quit run waits up to 15 s for the host's shutdown, which waits for the
  // worker's command in hand.
  EXPECT_EQ(child.wait(60s), 0);
  // The worker ends once it reads the end of its input, after the command in
  // hand (a start-up codec probe takes seconds under a loaded sanitizer).
  for (const auto worker : workers) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (running(worker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(running(worker)) << worker;
  }
}

// A connection to the host control port on loopback; none when even the
// queue of the port is full.
zyl::platform::UniqueFd connectToControlPort() {
  zyl::platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(48301);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return socket;
}

// Whether the server takes the connection up: bytes that are no TLS record
// end its handshake, and it closes (with or without an alert first).
bool answers(const zyl::platform::UniqueFd& socket, std::chrono::milliseconds timeout) {
  if (::send(socket.get(), "hello\n", 6, MSG_NOSIGNAL) != 6) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{socket.get(), POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (got <= 0) return true;  // closed or reset by the server
  }
}

// The host out of descriptors: with its limit lowered to just above what it
// holds, connections to its control port are opened until it can take no
// more. It stays up through it, its periodic work included, and once the
// connections are gone it answers a new one again. The margin is below the
// places one address may hold there (four), else the port's admission would
// turn the flood away before the host ran out; and what it holds is the least
// seen over two rounds of its periodic work, which holds a descriptor or two
// for a moment (counted in, they would leave the margin above those places).
TEST(ZylStreamApplication, OutOfDescriptorsItStaysUpAndAnswersOnceTheyAreFree) {
  const zyl::test::TempFolder home;
  const auto started = startApplication(home);
  auto& child = *started;
  bool reported = false;
  const std::vector<std::string> shown = statusUntilReady(child, reported);
  ASSERT_TRUE(reported) << testing::PrintToString(shown);
  {
    zyl::platform::UniqueFd first = connectToControlPort();
    ASSERT_TRUE(first);
    ASSERT_TRUE(answers(first, 30s)) << "the control port answers before the test";
  }

  std::size_t held = descriptorTargets(child.pid()).size();
  for (const auto sampled = std::chrono::steady_clock::now() + 2500ms; std::chrono::steady_clock::now() < sampled;) {
    std::this_thread::sleep_for(50ms);
    held = std::min(held, descriptorTargets(child.pid()).size());
  }
  rlimit limit{};
  ASSERT_EQ(::prlimit(child.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
  limit.rlim_cur = static_cast<rlim_t>(held + 2);
  ASSERT_EQ(::prlimit(child.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

  // Fresh connections all along: the host closes one that sends nothing
  // after 2 s, and a fifth from this address takes the place of the oldest.
  std::deque<zyl::platform::UniqueFd> connections;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (descriptorTargets(child.pid()).size() < limit.rlim_cur) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the host never ran out: " << descriptorTargets(child.pid()).size() << " of " << limit.rlim_cur;
    if (connections.size() >= 8) connections.pop_front();
    if (auto connection = connectToControlPort()) {
      connections.push_back(std::move(connection));
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  // Out of descriptors through a few rounds of its periodic work (the window
  // reads the machine's audio devices every second).
  const auto starvedUntil = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < starvedUntil) {
    ASSERT_TRUE(running(child.pid())) << "the application ended while out of descriptors";
    std::this_thread::sleep_for(100ms);
  }

  connections.clear();
  zyl::platform::UniqueFd fresh = connectToControlPort();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(answers(fresh, 60s)) << "the control port answers once descriptors are free";
  ASSERT_TRUE(running(child.pid())) << "the application ended";
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  EXPECT_EQ(child.wait(60s), 0);
}

}  // namespace
