// The built zyl-stream as a person starts it, under the tests' Xvfb with a
// home of its own: one instance holds the lock; a second start raises the
// first's main window and ends; a lock that is a symbolic link, or a lock
// held elsewhere, ends a start silently.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/helpers/await_state.hpp"
#include "app/tests/helpers/process_table.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::app_test::childrenOf;
using zyl::app_test::descriptorTargets;
using zyl::app_test::running;
using zyl::test::ChildProcess;

// Both starts of a test that share one `home` get equal variables, which is what makes them meet
// at one instance folder; a test with another `home` has another lock.
std::map<std::string, std::string> environmentOf(const zyl::test::TempFolder& home) {
  return {{"DISPLAY", zyl::test::xvfbDisplayName()},
          {"HOME", home.path().string()},
          {"XDG_CONFIG_HOME", (home.path() / "config").string()},
          {"XDG_DATA_HOME", (home.path() / "data").string()},
          {"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()}};
}

// Has to stay in step with XDG_DATA_HOME in environmentOf: tests plant links and folders here
// before the program starts, and a path the child does not use would prove nothing.
std::filesystem::path folderOf(const zyl::test::TempFolder& home) { return home.path() / "data" / "com.zyl.stream"; }

// Returns without waiting for the application to come up. A test that needs it running calls
// reportsHost next.
std::unique_ptr<ChildProcess> start(const zyl::test::TempFolder& home) {
  return std::make_unique<ChildProcess>(ZYL_STREAM_EXECUTABLE, std::vector<std::string>{}, environmentOf(home));
}

// The first host status line: the application is up, its windows built.
bool reportsHost(ChildProcess& child) {
  for (;;) {
    // The 90 s bound each single line, not the loop as a whole. Other lines are read and dropped,
    // and a read that yields no line ends the wait with false.
    const auto line = child.readLine(90s);
    if (!line) return false;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (line->rfind("ZYL Host: ", 0) == 0) return true;
  }
}

// Returns void because gtest's fatal assertions need it. A failed ASSERT leaves only this helper,
// not the test that called it.
void quit(ChildProcess& child) {
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  EXPECT_EQ(child.wait(30s), 0);
}

// The top-level windows of `pid` titled `title`.
std::vector<Window> windowsOf(Display* display, const std::string& title, pid_t pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  // Looks at direct children of the root only, so a window that a window manager had put inside a
  // frame would not be found.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    // XFetchName gives zero for a window without a name; such windows are common among the root's
    // children and are passed over.
    if (!XFetchName(display, children[i], &name) || !name) continue;
    // Compared before the free, so the name is released on both paths.
    const bool titled = title == name;
    XFree(name);
    if (!titled) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit unit. A window without the property still returns Success, but with no
    // data, hence the second condition.
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
      // Xlib hands out format-32 items as C longs, 8 bytes wide on 64-bit Linux, so the value is
      // read as unsigned long and then narrowed to a pid.
      if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) found.push_back(children[i]);
      XFree(data);
    }
  }
  if (children) XFree(children);
  return found;
}

// IsViewable needs the window and all its ancestors to be mapped, so a window that exists but is
// hidden gives false.
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Adds a default limit to the helper of the same name; the qualified call keeps it from calling
// itself.
bool awaitState(const std::function<bool()>& done, std::chrono::milliseconds within = 60s) {
  return zyl::app_test::awaitState(done, within);
}

// The window's close button, as a window manager sends it.
void closeWindow(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 makes the data five long slots, of which the protocol uses the first for the atom
  // and the second for the time.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(display, window, False, NoEventMask, &event);
  // XSendEvent only queues the request in Xlib's buffer; the flush sends it now.
  XFlush(display);
}

// A sorted set of bare names, so two listings compare equal whatever order the directory gives.
// Changed contents do not show.
std::set<std::string> listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// `display` is null when the connection fails, so a test checks it before use; the destructor
// closes only what was opened.
struct DisplayConnection {
  DisplayConnection() : display(XOpenDisplay(zyl::test::xvfbDisplayName().c_str())) {}
  ~DisplayConnection() {
    if (display) XCloseDisplay(display);
  }
  Display* display;
};

TEST(ZylStreamEntry, ASecondStartRaisesTheFirstsMainWindowAndEndsCreatingNothing) {
  const zyl::test::TempFolder home;
  const auto first = start(home);
  ASSERT_TRUE(reportsHost(*first));
  const DisplayConnection x;
  ASSERT_NE(x.display, nullptr);
  std::vector<Window> main;
  // `main` is refilled on each pass, since the window can exist before it is mapped. After success
  // it holds exactly one window, and the later steps rely on `main.front()`.
  ASSERT_TRUE(awaitState([&] {
    main = windowsOf(x.display, "ZYL Stream", first->pid());
    return main.size() == 1 && viewable(x.display, main.front());
  })) << "the main window shows";
  EXPECT_EQ(std::filesystem::status(folderOf(home)).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // The window has to be hidden before the second start, or finding it viewable afterwards would
  // not show that the second start brought it back.
  closeWindow(x.display, main.front());
  ASSERT_TRUE(awaitState([&] { return !viewable(x.display, main.front()); })) << "closing hides it";
  EXPECT_TRUE(running(first->pid())) << "closing the main window does not quit";

  // Taken while only the first instance runs; the same listing after the second start shows that
  // no name was added or removed.
  const auto before = listing(folderOf(home));
  EXPECT_TRUE(before.count("frontend.lock"));
  EXPECT_TRUE(before.count("activate.sock"));
  ChildProcess second(ZYL_STREAM_EXECUTABLE, {}, environmentOf(home));
  EXPECT_EQ(second.wait(30s), 0);
  EXPECT_EQ(second.remainingOutput(5s), "") << "silent";
  EXPECT_TRUE(awaitState([&] { return viewable(x.display, main.front()); })) << "the first's main window is back";
  EXPECT_EQ(listing(folderOf(home)), before);
  EXPECT_TRUE(running(first->pid()));
  quit(*first);
}

// A start whose standard error is read too.
std::unique_ptr<ChildProcess> startSaying(const zyl::test::TempFolder& home) {
  // `sh -c` takes the first argument after the script as `$0`, so the path needs no quoting inside
  // it. `exec` replaces the shell, so the pid and exit status are the program's own.
  return std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", ZYL_STREAM_EXECUTABLE},
                                        environmentOf(home));
}

TEST(ZylStreamEntry, ALockThatIsASymbolicLinkEndsTheStartSayingWhyLeavingItsTargetAlone) {
  const zyl::test::TempFolder home;
  std::filesystem::create_directories(folderOf(home));
  ::chmod(folderOf(home).c_str(), 0700);
  const auto target = home.path() / "target";
  std::ofstream(target) << "keep";
  // Mode 0640, set explicitly so the check at the end can tell whether the start changed
  // permissions through the link.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  std::filesystem::create_symlink(target, folderOf(home) / "frontend.lock");
  const auto child = startSaying(home);
  EXPECT_EQ(child->wait(30s), 1);
  const std::string said = child->remainingOutput(5s);
  // The message has to name the link itself, not the file it leads to.
  EXPECT_NE(said.find((folderOf(home) / "frontend.lock").string() + " is a link"), std::string::npos) << said;
  std::ifstream file(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "keep");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
}

// An instance folder another user could have led elsewhere, or answered
// from: the start says so and ends, making nothing where the link leads.
TEST(ZylStreamEntry, APlantedInstanceFolderEndsTheStartSayingWhy) {
  const zyl::test::TempFolder home;
  const auto victim = home.path() / "victim";
  std::filesystem::create_directories(victim);
  // Creates only the parent, because the last component must itself be the link.
  std::filesystem::create_directories(folderOf(home).parent_path());
  std::filesystem::create_directory_symlink(victim, folderOf(home));
  const auto child = startSaying(home);
  EXPECT_EQ(child->wait(30s), 1);
  const std::string said = child->remainingOutput(5s);
  EXPECT_NE(said.find(folderOf(home).string() + " is a link"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_empty(victim));
}

TEST(ZylStreamEntry, AnExistingFolderOthersCouldEnterIsClosedToThem) {
  const zyl::test::TempFolder home;
  std::filesystem::create_directories(folderOf(home));
  // Set with chmod because the mode of a newly created folder depends on the umask.
  ASSERT_EQ(::chmod(folderOf(home).c_str(), 0755), 0);
  const auto child = start(home);
  ASSERT_TRUE(reportsHost(*child));
  struct stat status {};
  ASSERT_EQ(::stat(folderOf(home).c_str(), &status), 0);
  // The mask also covers the setuid, setgid and sticky bits, so the folder must go from 0755 to
  // exactly 0700.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  quit(*child);
}

TEST(ZylStreamEntry, OfEightSimultaneousStartsOneHoldsTheLock) {
  const zyl::test::TempFolder home;
  std::vector<std::unique_ptr<ChildProcess>> starts;
  // All eight are launched before any is waited for, so they compete for the lock.
  for (int i = 0; i < 8; ++i) starts.push_back(start(home));
  // Every start but the holder ends by itself, with status 0.
  std::vector<ChildProcess*> alive;
  for (const auto& child : starts) {
    alive.push_back(child.get());
  }
  ASSERT_TRUE(awaitState([&] {
    // Accepts zero as well as one: if every start ended, the wait stops at once and the size check
    // below reports it.
    return std::count_if(alive.begin(), alive.end(), [](ChildProcess* child) { return running(child->pid()); }) <= 1;
  }, 90s));
  // Moves on only past a running child; erase already returns the next position. `alive` holds
  // plain pointers, and `starts` keeps owning the processes.
  for (auto it = alive.begin(); it != alive.end();) {
    if (running((*it)->pid())) {
      ++it;
      continue;
    }
    EXPECT_EQ((*it)->wait(10s), 0);
    it = alive.erase(it);
  }
  ASSERT_EQ(alive.size(), 1u) << "exactly one start keeps running";
  ChildProcess& holder = *alive.front();
  ASSERT_TRUE(reportsHost(holder));
  EXPECT_TRUE(running(holder.pid()));
  quit(holder);
}

TEST(ZylStreamEntry, TheHoldersChildrenHoldNoLockDescriptor) {
  const zyl::test::TempFolder home;
  const auto holder = start(home);
  ASSERT_TRUE(reportsHost(*holder));
  const auto lock = (folderOf(home) / "frontend.lock").string();
  const auto ownTargets = descriptorTargets(holder->pid());
  EXPECT_EQ(std::count(ownTargets.begin(), ownTargets.end(), lock), 1) << "the holder keeps it";
  std::vector<pid_t> children;
  // Without a child the loop below would check nothing and pass, so at least one must appear
  // first.
  ASSERT_TRUE(awaitState([&] {
    children = childrenOf(holder->pid());
    return !children.empty();
  })) << "the engine worker starts";
  for (const auto child : children) {
    const auto targets = descriptorTargets(child);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), lock), 0) << child;
  }
  quit(*holder);
}

}  // namespace
