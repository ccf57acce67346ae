#include "tests/support/xvfb_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace zyl::test {
namespace {

std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A starting server skips a number whose abstract socket is bound. Bound but
// not listening, it refuses clients, so the number reads as a lost server.
platform::UniqueFd holdAbstractSocket(const std::string& number) {
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + number;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) fd.reset();
  return fd;
}

// Abstract sockets are per network namespace, so a server started in another
// one would not see the socket held above. Every server reads the lock file,
// and one naming a live process keeps it off the number. It is replaced
// while the server still runs, so the number is never free in between.
std::string takeLockFile(const std::string& number) {
  const std::string path = "/tmp/.X" + number + "-lock";
  const std::string ours = path + ".test-" + std::to_string(::getpid());
  {
    const platform::UniqueFd fd(::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444));
    if (!fd) return {};
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    if (::write(fd.get(), pid, static_cast<std::size_t>(length)) != length) {
      ::unlink(ours.c_str());
      return {};
    }
  }
  if (::rename(ours.c_str(), path.c_str()) != 0) {
    ::unlink(ours.c_str());
    return {};
  }
  return path;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(const std::string& screen, const std::vector<std::string>& extraArguments) {
  // No socket file: a server started in a test's own network namespace
  // would otherwise replace the file of the number another namespace's
  // server holds (abstract sockets are per namespace, files are not).
  // -noreset: a server that resets when its last client leaves refuses the
  // connections made meanwhile, as between two tests of one process.
  std::vector<std::string> arguments{"-displayfd", "1",   "-screen",   "0",    screen,
                                     "-noreset",   "-nolisten", "tcp", "-nolisten", "unix"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  return launch("Xvfb", arguments);
}

const XvfbServer& XvfbServer::forProcess(const std::string& screen) {
  static const XvfbServer* const server = [&] {
    auto started = start(screen);
    if (!started) throw std::runtime_error("Xvfb did not start (is it installed?)");
    return started.release();
  }();
  return *server;
}

std::unique_ptr<XvfbServer> XvfbServer::startXorg(const std::string& config, const std::string& logFile) {
  return launch("Xorg", {"-displayfd", "1", "-config", config, "-noreset", "-nolisten", "tcp", "-nolisten", "unix",
                         "-sharevts", "-novtswitch", "-logfile", logFile});
}

std::unique_ptr<XvfbServer> XvfbServer::launch(const std::string& name, const std::vector<std::string>& arguments) {
  const auto program = findProgram(name);
  if (!program) return nullptr;
  // On a machine running many servers at once, one now and then fails to
  // compile its keymap and ends at start; another one is asked for then.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto server = std::unique_ptr<XvfbServer>(new XvfbServer(*program, arguments));
    // A sanitised test beside many others can keep a server from starting at
    // once; the limit is only against one that never does.
    const auto number = server->process_.readLine(std::chrono::seconds(30));
    if (!number || number->empty()) continue;
    server->display_ = ":" + *number;
    return server;
  }
  return nullptr;
}

XvfbServer::XvfbServer(const std::string& program, const std::vector<std::string>& arguments)
    : process_(program, arguments) {}

XvfbServer::~XvfbServer() {
  stop();
  if (!heldLockFile_.empty()) ::unlink(heldLockFile_.c_str());
}

void XvfbServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!display_.empty()) heldLockFile_ = takeLockFile(display_.substr(1));
  // Killed outright once the lock names us: a server ending on SIGTERM
  // removes the lock file, whoever it names.
  ::kill(process_.pid(), heldLockFile_.empty() ? SIGTERM : SIGKILL);
  process_.wait(std::chrono::seconds(5));
  if (!display_.empty()) heldNumber_ = holdAbstractSocket(display_.substr(1));
}

}  // namespace zyl::test
