// The steps of a start before Qt, in process: review mode, the private
// folder, the lock and the activation socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/activation_socket.hpp"
#include "app/instance_entry.hpp"
#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::app {
namespace {

using namespace std::chrono_literals;

// Reads the entry itself with lstat, so a link would report its own mode and not its target's. The
// mask drops the file type bits and keeps the permissions, so a private folder compares equal to
// 0700. When lstat fails the expectation is recorded and the result is 0.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Reads byte for byte, with no whitespace skipped; a file that cannot be opened gives an empty
// string.
std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ZylStreamEntry, ReviewModeTakesTheExactSwitchOrTheReviewIdentifier) {
  const struct {
    std::vector<std::string> arguments;
    std::string_view identifier;
    bool review;
  } cases[] = {
      {{"--ui-review"}, kApplicationIdentifier, true},
      {{"--login-item", "--ui-review"}, kApplicationIdentifier, true},
      {{"--ui-review=1"}, kApplicationIdentifier, false},
      {{"--UI-REVIEW"}, kApplicationIdentifier, false},
      {{"--ui-reviewer"}, kApplicationIdentifier, false},
      {{}, kReviewIdentifier, true},
      {{}, kApplicationIdentifier, false},
  };
  // Either condition is enough: the switch anywhere among the arguments, or the review identifier
  // with no arguments at all. A longer word, a value after "=" or another case does not count as
  // the switch.
  for (const auto& c : cases) {
    EXPECT_EQ(reviewRequested(c.arguments, c.identifier), c.review)
        << testing::PrintToString(c.arguments) << " " << c.identifier;
  }
  EXPECT_EQ(applicationIdentifier(), kApplicationIdentifier) << "the tests link zyl-stream's identifier";
}

constexpr uid_t kOtherUser = 65534;

// Whether this process can hand a file to another user: as root, and not
// in a user namespace of its own (where the tests' network may put it).
bool canHandToAnotherUser() {
  const test::TempFolder probe;
  const auto file = probe.path() / "probe";
  // The temporary stream closes at the end of this statement, so the empty file exists before its
  // owner is changed.
  std::ofstream(file) << "";
  // A group of -1 leaves the group as it is. The call fails for an ordinary user, and also in a
  // user namespace that does not map this id, so trying it tells more than checking for uid 0.
  return ::chown(file.c_str(), kOtherUser, -1) == 0;
}

TEST(ZylStreamEntry, TheFolderIsMadePrivateAndOneOthersCouldEnterIsClosedToThem) {
  const test::TempFolder home;
  const auto folder = instanceFolder(home.path() / "data" / "deeper", kApplicationIdentifier);
  EXPECT_EQ(folder.filename(), "com.zyl.stream");
  ASSERT_TRUE(openInstanceFolder(folder));
  EXPECT_EQ(modeOf(folder), 0700);
  // The base did not exist either: the folders made on the way down must be as private as the last
  // one.
  EXPECT_EQ(modeOf(home.path() / "data"), 0700);

  const auto open = home.path() / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  // mkdir's mode is cut by the umask: under 077 the folder would already be 0700 and the check
  // below would prove nothing. chmod is not subject to it.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  EXPECT_TRUE(openInstanceFolder(open));
  EXPECT_EQ(modeOf(open), 0700);
}

// What another user could have placed, or led the folder to: the start is
// refused, with what is wrong where, and nothing is made there.
TEST(ZylStreamEntry, AFolderAnotherUserCouldHavePlacedIsRefusedSayingWhy) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& victim)> plant;
    const char* said;  // part of the reason
    bool needsRoot;
  };
  namespace fs = std::filesystem;
  // Each plant spoils one thing and leaves the rest in order, so the expected reason can come only
  // from that. Where the folder above is at fault, for instance, the folder itself is an ordinary
  // one of this user's.
  const Case cases[] = {
      {"the folder is a link", [](const fs::path& f, const fs::path& v) {
         fs::create_directories(f.parent_path());
         fs::create_directory_symlink(v, f);
       }, "is a link", false},
      {"the folder is a file", [](const fs::path& f, const fs::path&) {
         fs::create_directories(f.parent_path());
         std::ofstream(f) << "x";
       }, "is not a folder", false},
      {"the folder above is open to all", [](const fs::path& f, const fs::path&) {
         fs::create_directories(f);
         fs::permissions(f.parent_path(), fs::perms::all);
       }, "open to other users' writes", false},
      {"the folder above is another user's", [](const fs::path& f, const fs::path&) {
         fs::create_directories(f);
         EXPECT_EQ(::chown(f.parent_path().c_str(), kOtherUser, -1), 0);
       }, "belongs to another user", true},
      {"the folder is another user's", [](const fs::path& f, const fs::path&) {
         fs::create_directories(f);
         EXPECT_EQ(::chown(f.c_str(), kOtherUser, -1), 0);
       }, "belongs to another user", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the right to change owners the plant itself would fail its expectation, so the case
    // is passed over and the remaining ones still run.
    if (c.needsRoot && !canHandToAnotherUser()) continue;
    // A new home for each case, so nothing planted by the one before can cause the refusal.
    const test::TempFolder home;
    const auto folder = instanceFolder(home.path() / "data", kApplicationIdentifier);
    const auto victim = home.path() / "victim";
    fs::create_directories(victim);
    c.plant(folder, victim);
    const auto opened = openInstanceFolder(folder);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.reason.find(c.said), std::string::npos) << opened.reason;
    // The reason must also name a path under this home, so that the user learns which folder to
    // look at.
    EXPECT_NE(opened.reason.find(home.path().string()), std::string::npos) << opened.reason;
    // Only the link case leads here; an entry in this folder would mean the link was followed
    // before it was refused.
    EXPECT_TRUE(fs::is_empty(victim));
    EXPECT_FALSE(activateRunningInstance(folder));
  }
}

TEST(ZylStreamEntry, TheLockIsPrivateClosedOnExecAndHeldOnce) {
  const test::TempFolder home;
  const auto folder = openInstanceFolder(home.path());
  ASSERT_TRUE(folder);
  int first = -1;
  ASSERT_EQ(takeInstanceLock(folder.fd.get(), first).outcome, InstanceLock::Outcome::taken);
  // The lock call hands back a bare descriptor that the caller must close. This owner lives to the
  // end of the test, which keeps the first lock held during the attempts below.
  const platform::UniqueFd firstOwner(first);
  EXPECT_EQ(modeOf(home.path() / "frontend.lock"), 0600);
  // The lock belongs to the open description, so a program started with an inherited copy of the
  // descriptor would keep it held after this process had ended.
  EXPECT_NE(::fcntl(first, F_GETFD) & FD_CLOEXEC, 0);
  // F_GETFL returns the status flags as well, so the access mode has to be masked out before it is
  // compared.
  EXPECT_EQ(::fcntl(first, F_GETFL) & O_ACCMODE, O_RDWR);

  // A second open description is another holder, as another process is.
  int second = -1;
  EXPECT_EQ(takeInstanceLock(folder.fd.get(), second).outcome, InstanceLock::Outcome::held);
  EXPECT_GE(second, 0) << "the descriptor stays open even when the lock is held";
  const platform::UniqueFd secondOwner(second);

  // The mobile client's lock is another file: the application does not hold it.
  int client = -1;
  ASSERT_EQ(takeInstanceLock(folder.fd.get(), client, kMobileClientLockFileName).outcome,
            InstanceLock::Outcome::taken);
  const platform::UniqueFd clientOwner(client);
  EXPECT_EQ(modeOf(home.path() / "mobile-client.lock"), 0600);
  int again = -1;
  EXPECT_EQ(takeInstanceLock(folder.fd.get(), again, kMobileClientLockFileName).outcome,
            InstanceLock::Outcome::held);
  const platform::UniqueFd againOwner(again);
}

TEST(ZylStreamEntry, ALockFileThatIsALinkOrNotThisUsersIsRefusedSayingWhy) {
  const test::TempFolder home;
  const auto folder = openInstanceFolder(home.path());
  ASSERT_TRUE(folder);
  const auto target = home.path() / "target";
  std::ofstream(target) << "keep";
  // A mode unlike the lock's own 0600, so that a chmod through the link would show in the check
  // below.
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  std::filesystem::create_symlink(target, home.path() / "frontend.lock");
  // Starts as a valid descriptor number, not -1, so the check for a negative value proves that a
  // refusal sets it.
  int fd = 0;
  auto lock = takeInstanceLock(folder.fd.get(), fd);
  EXPECT_EQ(lock.outcome, InstanceLock::Outcome::refused);
  EXPECT_EQ(lock.reason, "is a link");
  EXPECT_LT(fd, 0);
  EXPECT_EQ(contents(target), "keep");
  EXPECT_EQ(modeOf(target), 0644);

  std::filesystem::remove(home.path() / "frontend.lock");
  // Opening with O_CREAT through a link whose target is absent would create that target, so this
  // case needs its own check.
  std::filesystem::create_symlink(home.path() / "missing", home.path() / "frontend.lock");
  EXPECT_EQ(takeInstanceLock(folder.fd.get(), fd).outcome, InstanceLock::Outcome::refused);
  EXPECT_FALSE(std::filesystem::exists(home.path() / "missing")) << "a dangling link creates nothing";

  // A plain return, not a skip: the checks above have already run and count.
  if (!canHandToAnotherUser()) return;
  std::filesystem::remove(home.path() / "frontend.lock");
  std::ofstream(home.path() / "frontend.lock") << "";
  ASSERT_EQ(::chown((home.path() / "frontend.lock").c_str(), kOtherUser, -1), 0);
  lock = takeInstanceLock(folder.fd.get(), fd);
  EXPECT_EQ(lock.outcome, InstanceLock::Outcome::refused);
  EXPECT_EQ(lock.reason, "is not this user's alone");
}

// A raw client of the activation socket: sends `bytes` (when any), then
// reads what comes back until the listener closes or `within` passes.
struct RawClient {
  // Only records whether the connect worked, since the fatal ASSERT macros cannot be used in a
  // constructor; the test asserts `connected` before it goes on.
  explicit RawClient(const std::filesystem::path& folder) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (folder / kActivationSocketName).string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  // MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE would end the whole
  // test program. The ASSERT leaves this method only; the calling test continues with the failure
  // recorded.
  void send(std::string_view bytes) const {
    ASSERT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Everything until the listener closes; `closed` false when it did not.
  std::string answer(std::chrono::milliseconds within, bool& closed) const {
    std::string got;
    // The end is fixed once and each poll gets what is left of it, so a peer that trickles bytes
    // cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + within;
    closed = false;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{fd.get(), POLLIN, 0};
      // The time left is checked before poll is called, because a negative timeout would make poll
      // wait without limit.
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return got;
      char bytes[64];
      const auto read = ::recv(fd.get(), bytes, sizeof bytes, 0);
      // An error counts as closed too: on Linux, a Unix socket closed with unread bytes in it
      // reports a reset to its peer, not a plain end.
      if (read <= 0) {
        closed = true;
        return got;
      }
      got.append(bytes, static_cast<std::size_t>(read));
    }
  }
  platform::UniqueFd fd;
  bool connected = false;
};

class ActivationSocket : public ::testing::Test {
 protected:
  // `uid` is the user whose requests are answered. Passing another one makes the test process
  // itself the stranger, which needs no root.
  std::unique_ptr<ActivationListener> listen(uid_t uid = ::getuid()) {
    // The callback uses the fixture, so a listener must not outlive it; the tests hold theirs in
    // local variables. The counter needs no lock, as it is raised within runPending on the test's
    // own thread.
    auto listener = std::make_unique<ActivationListener>(folder.path(), [this] { ++activations; }, uid);
    EXPECT_TRUE(listener->listening());
    return listener;
  }

  platform::TestMainQueue mainQueue;
  test::TempFolder folder;
  int activations = 0;
};

TEST_F(ActivationSocket, TheSameUsersActivationIsAnsweredAndReachesTheMainQueue) {
  // A socket left by an instance that ended does not stop the next one.
  { const ActivationListener stale(folder.path(), [] {}); }
  // If the ended listener left its socket, this open fails and the socket stays; if not, a plain
  // file takes the name. Either way something dead stands at the path when the next listener
  // starts.
  std::ofstream(folder.path() / kActivationSocketName) << "stale";
  const auto listener = listen();
  EXPECT_TRUE(std::filesystem::is_socket(folder.path() / kActivationSocketName));
  EXPECT_TRUE(activateRunningInstance(folder.path()));
  EXPECT_EQ(activations, 0) << "posted, not run on the listener's thread";
  mainQueue.runPending();
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(activateRunningInstance(folder.path()));
  mainQueue.runPending();
  EXPECT_EQ(activations, 2);
}

TEST_F(ActivationSocket, WithoutAListenerAStartGoesOn) {
  EXPECT_FALSE(activateRunningInstance(folder.path()));
  EXPECT_FALSE(activateRunningInstance(folder.path() / "missing"));
  const auto listener = listen();
  // The listener still runs, but a start finds it by the path alone, so without the name it cannot
  // be reached.
  std::filesystem::remove(folder.path() / kActivationSocketName);
  EXPECT_FALSE(activateRunningInstance(folder.path()));
}

TEST_F(ActivationSocket, AnotherUserIsClosedWithoutAnAnswer) {
  const auto listener = listen(::getuid() + 1);
  EXPECT_FALSE(activateRunningInstance(folder.path()));
  mainQueue.runPending();
  EXPECT_EQ(activations, 0);
}

TEST_F(ActivationSocket, GarbledAndSlowClientsChangeNothingAndTheNextIsServed) {
  const auto listener = listen();
  // Held open, silent, while the others come and go.
  const RawClient slow(folder.path());
  ASSERT_TRUE(slow.connected);
  // Each differs from the nine bytes of "activate\n" in one way, such as case, a trailing space or
  // a missing newline. The doubled request goes out in one send, showing that a valid beginning is
  // not enough.
  for (const std::string bytes :
       {"hello\n", "ACTIVATE\n", "activate \n", "activate\nactivate\n", "0123456789abcdefXYZ", "\n"}) {
    const RawClient client(folder.path());
    ASSERT_TRUE(client.connected) << bytes;
    client.send(bytes);
    bool closed = false;
    EXPECT_EQ(client.answer(5s, closed), "") << bytes;
    EXPECT_TRUE(closed) << bytes;
  }
  EXPECT_TRUE(activateRunningInstance(folder.path())) << "served while the slow one waits";
  // The silent one is let go once its second is up.
  bool closed = false;
  EXPECT_EQ(slow.answer(5s, closed), "");
  EXPECT_TRUE(closed);
  mainQueue.runPending();
  // Only the one proper request counts; neither the garbled clients nor the silent one added to
  // it.
  EXPECT_EQ(activations, 1);
}

TEST_F(ActivationSocket, AHalfRequestIsLetGoAfterItsSecond) {
  const auto listener = listen();
  const RawClient client(folder.path());
  ASSERT_TRUE(client.connected);
  client.send("activ");
  bool closed = false;
  // Measured from after the send, while the listener's second may have begun at the connect; the
  // 900ms bound below leaves room for that difference.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.answer(5s, closed), "");
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "not before its limit";
  mainQueue.runPending();
  EXPECT_EQ(activations, 0);
}

}  // namespace
// Waits, up to a generous bound, until `done` holds.
bool eventually(const std::function<bool()>& done) {
  // Uses the real steady clock, so the bound still runs out in a test that moves the platform's
  // clock by hand.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A socket that could answer "ok" to anyone, but is not this user's, or is
// listened on by a process that is not: a start asks neither.
TEST_F(ActivationSocket, ASocketOrAListenerOfAnotherUserIsNotAsked) {
  if (!canHandToAnotherUser()) GTEST_SKIP() << "handing a socket to another user needs root outside a user namespace";
  const auto path = folder.path() / kActivationSocketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
  // Binds without listening, so each part below decides which user listens. The old name is
  // removed first because bind fails on an existing path. Non-blocking, so that the accept4 below
  // returns at once when nobody has connected.
  const auto bound = [&] {
    platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    std::filesystem::remove(path);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return socket;
  };
  {
    const auto fake = bound();
    ASSERT_EQ(::listen(fake.get(), 4), 0);
    // Changes the owner of the socket file only; the listening process is still this user's, so
    // the file's owner alone must stop the start.
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, -1), 0);
    EXPECT_FALSE(activateRunningInstance(folder.path()));
    EXPECT_LT(::accept4(fake.get(), nullptr, nullptr, SOCK_CLOEXEC), 0) << "nothing connected to it";
  }
  // This user's socket, listened on, and answered, by another user.
  auto fake = bound();
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const char byte = 1;
    // The order matters: Linux reports to a connecting client the credentials held at listen(), so
    // the user is changed first. The byte goes out last, so the parent connects only once the
    // socket listens. _exit keeps the child out of the test runner's own cleanup.
    if (::setuid(kOtherUser) != 0 || ::listen(fake.get(), 4) != 0 || ::write(ready[1], &byte, 1) != 1) ::_exit(1);
    // Has no end of its own; the parent's SIGKILL stops it.
    for (;;) {
      const int client = ::accept(fake.get(), nullptr, nullptr);
      if (client >= 0 && ::send(client, "ok\n", 3, MSG_NOSIGNAL) < 0) ::_exit(1);
    }
  }
  fake.reset();
  ::close(ready[1]);
  char byte = 0;
  // Gives one byte once the child listens, or 0 if it ended early. That end of file can arrive
  // only because the parent has closed its own copy of the write end.
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // Not an ASSERT, which would return here and leave the child running without being killed and
  // waited for.
  EXPECT_TRUE(listening);
  if (listening) {
    EXPECT_FALSE(activateRunningInstance(folder.path()));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  mainQueue.runPending();
  EXPECT_EQ(activations, 0);
}

// Out of descriptors, a waiting client keeps the socket readable: the
// listener leaves it alone for a pause that grows while accepts fail, and
// serves the client once descriptors are back.
TEST_F(ActivationSocket, OutOfDescriptorsTheListenerPausesLongerEachTimeThenServes) {
  platform::ScopedTestClock clock;
  const auto listener = listen();
  // Made while descriptors are still to be had; the connect further down needs no new one.
  platform::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit squeezed = before;
  // The cap keeps the filling loop short where the limit is huge. Only the soft limit is lowered,
  // so it can be raised again without privileges.
  squeezed.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &squeezed), 0);
  std::vector<platform::UniqueFd> taken;
  // The limit is the process's, shared with the listener's thread: once open fails here, its
  // accept has no descriptor to use either.
  for (;;) {
    platform::UniqueFd spare(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!spare) break;
    taken.push_back(std::move(spare));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = (folder.path() / kActivationSocketName).string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Succeeds although nothing can be accepted: the kernel queues the connection, and that keeps
  // the listening socket readable.
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  using std::chrono::milliseconds;
  // The pause changes on the listener's thread, so it is polled for. Each failed accept doubles
  // it, 5, 10, then 20ms, and the clock is advanced by exactly the current pause to bring on the
  // next try.
  EXPECT_TRUE(eventually([&] { return listener->acceptPause() == milliseconds(5); }));
  clock.advance(5ms);
  EXPECT_TRUE(eventually([&] { return listener->acceptPause() == milliseconds(10); }));
  clock.advance(10ms);
  EXPECT_TRUE(eventually([&] { return listener->acceptPause() == milliseconds(20); }));

  // Descriptors and limit are restored before the clock moves, so that the try after the 20ms
  // pause succeeds and sets the pause back to 0.
  taken.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  clock.advance(20ms);
  EXPECT_TRUE(eventually([&] { return listener->acceptPause() == milliseconds(0); }));
  ASSERT_EQ(::send(client.get(), "activate\n", 9, MSG_NOSIGNAL), 9);
  pollfd answer{client.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&answer, 1, 30'000), 1);
  // Zero-filled and longer than the three bytes expected, so the reply is already terminated when
  // it is read as a string.
  char reply[8] = {};
  EXPECT_EQ(::recv(client.get(), reply, sizeof reply, 0), 3);
  EXPECT_EQ(std::string(reply), "ok\n");
}

}  // namespace zyl::app
