// The steps of a start before Qt, in process: review mode, the private
// folder, the lock and the activation socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/activation_socket.hpp"
#include "app/instance_entry.hpp"
#include "platform/main_queue.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::app {
namespace {

using namespace std::chrono_literals;

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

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
  for (const auto& c : cases) {
    EXPECT_EQ(reviewRequested(c.arguments, c.identifier), c.review)
        << testing::PrintToString(c.arguments) << " " << c.identifier;
  }
  EXPECT_EQ(applicationIdentifier(), kApplicationIdentifier) << "the tests link zyl-stream's identifier";
}

TEST(ZylStreamEntry, TheFolderIsMadePrivateAndAnExistingOneKeepsItsMode) {
  const test::TempFolder home;
  const auto folder = instanceFolder(home.path() / "data" / "deeper", kApplicationIdentifier);
  EXPECT_EQ(folder.filename(), "com.zyl.stream");
  ASSERT_TRUE(makeInstanceFolder(folder));
  EXPECT_EQ(modeOf(folder), 0700);

  const auto open = home.path() / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  EXPECT_TRUE(makeInstanceFolder(open));
  EXPECT_EQ(modeOf(open), 0755);

  const auto file = home.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(makeInstanceFolder(file)) << "a file where the folder belongs";
}

TEST(ZylStreamEntry, TheLockIsPrivateClosedOnExecAndHeldOnce) {
  const test::TempFolder home;
  int first = -1;
  ASSERT_TRUE(takeInstanceLock(home.path(), first));
  const platform::UniqueFd firstOwner(first);
  EXPECT_EQ(modeOf(home.path() / "frontend.lock"), 0600);
  EXPECT_NE(::fcntl(first, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(::fcntl(first, F_GETFL) & O_ACCMODE, O_RDWR);

  // A second open description is another holder, as another process is.
  int second = -1;
  EXPECT_FALSE(takeInstanceLock(home.path(), second));
  EXPECT_GE(second, 0) << "the descriptor stays open even when the lock is held";
  const platform::UniqueFd secondOwner(second);

  // The mobile client's lock is another file: the application does not hold it.
  int client = -1;
  ASSERT_TRUE(takeInstanceLock(home.path(), client, kMobileClientLockFileName));
  const platform::UniqueFd clientOwner(client);
  EXPECT_EQ(modeOf(home.path() / "mobile-client.lock"), 0600);
  int again = -1;
  EXPECT_FALSE(takeInstanceLock(home.path(), again, kMobileClientLockFileName));
  const platform::UniqueFd againOwner(again);
}

TEST(ZylStreamEntry, ALockFileThatIsASymbolicLinkIsNotFollowed) {
  const test::TempFolder home;
  const auto target = home.path() / "target";
  std::ofstream(target) << "keep";
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  std::filesystem::create_symlink(target, home.path() / "frontend.lock");
  int fd = 0;
  EXPECT_FALSE(takeInstanceLock(home.path(), fd));
  EXPECT_LT(fd, 0);
  EXPECT_EQ(contents(target), "keep");
  EXPECT_EQ(modeOf(target), 0644);

  std::filesystem::remove(home.path() / "frontend.lock");
  std::filesystem::create_symlink(home.path() / "missing", home.path() / "frontend.lock");
  EXPECT_FALSE(takeInstanceLock(home.path(), fd));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "missing")) << "a dangling link creates nothing";
}

// A raw client of the activation socket: sends `bytes` (when any), then
// reads what comes back until the listener closes or `within` passes.
struct RawClient {
  explicit RawClient(const std::filesystem::path& folder) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (folder / kActivationSocketName).string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  void send(std::string_view bytes) const {
    ASSERT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Everything until the listener closes; `closed` false when it did not.
  std::string answer(std::chrono::milliseconds within, bool& closed) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + within;
    closed = false;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{fd.get(), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return got;
      char bytes[64];
      const auto read = ::recv(fd.get(), bytes, sizeof bytes, 0);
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
  std::unique_ptr<ActivationListener> listen(uid_t uid = ::getuid()) {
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
  EXPECT_EQ(activations, 1);
}

TEST_F(ActivationSocket, AHalfRequestIsLetGoAfterItsSecond) {
  const auto listener = listen();
  const RawClient client(folder.path());
  ASSERT_TRUE(client.connected);
  client.send("activ");
  bool closed = false;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.answer(5s, closed), "");
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "not before its limit";
  mainQueue.runPending();
  EXPECT_EQ(activations, 0);
}

}  // namespace
}  // namespace zyl::app
