#pragma once
// How a second start reaches the running instance: the lock holder listens
// on "activate.sock" inside its private (0700) folder, not in the abstract
// namespace, which any local user could take first. A client of the same
// user that sends "activate\n" within kReadLimit has `activate` posted to
// the main queue and reads "ok\n" back; anything else (another user, a
// slow or garbled client) is closed and changes nothing. A start asks only
// a socket of its own user's in a folder checked like every private folder
// (platform/private_folder.hpp), served by a process of its own user's.
//
// Out of descriptors, the listener leaves the socket alone for a pause that
// grows from 5 ms to 1 s while accepts keep failing: the waiting client
// keeps it readable, and retrying at once would spin.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/types.h>
#include <unistd.h>
#include <thread>

#include "platform/unique_fd.hpp"

namespace zyl::app {

inline constexpr const char* kActivationSocketName = "activate.sock";
// The phone and television client's own, beside the application's.
inline constexpr const char* kClientActivationSocketName = "mobile-client.sock";
inline constexpr std::chrono::milliseconds kActivationLimit{1000};

// Connects to the socket in `folder` and asks for activation, each step
// within kActivationLimit; true only when the holder answered "ok\n".
// False, without connecting, when the folder is no private folder of this
// user's or the socket there is not this user's.
bool activateRunningInstance(const std::filesystem::path& folder, const char* socketName = kActivationSocketName);

class ActivationListener {
 public:
  // Binds the socket in `folder` (a stale one unlinked first) and starts
  // the listening thread; `peerUid` is the only uid served. Nothing runs
  // when the socket cannot be bound (the instance then cannot be raised
  // from outside, which is all that is lost).
  ActivationListener(const std::filesystem::path& folder, std::function<void()> activate, uid_t peerUid = ::getuid(),
                     const char* socketName = kActivationSocketName);
  ~ActivationListener();
  ActivationListener(const ActivationListener&) = delete;
  ActivationListener& operator=(const ActivationListener&) = delete;

  bool listening() const { return static_cast<bool>(listener_); }
  // How long the socket is now left alone after the system refused an
  // accept for want of descriptors; zero while accepts succeed.
  std::chrono::nanoseconds acceptPause() const { return acceptPause_.load(); }

 private:
  void run();

  std::filesystem::path path_;
  std::function<void()> activate_;
  uid_t peerUid_;
  platform::UniqueFd listener_;
  platform::UniqueFd wakeRead_, wakeWrite_;
  std::atomic<std::chrono::nanoseconds> acceptPause_{};
  std::thread thread_;
};

}  // namespace zyl::app
