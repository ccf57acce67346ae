/*
 * Holds the state around an attempt: starting it, cancelling it, publishing its progress and
 * clearing up when it ends. connect() stores the running coroutine in task_, whose presence blocks
 * a second attempt, and ended() empties it again. The mutex covers task_ and the open connection,
 * which cancel() may touch from another thread; the published values and target_ are changed on
 * the main queue.
 */
#include "stream-player/peer/player_peer_connection.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "stream-player/peer/peer_failure.hpp"

namespace zyl::player {

using platform::Json;

std::shared_ptr<PlayerPeerConnection> PlayerPeerConnection::create(PlayerComputer computer,
                                                                   platform::UserDefaults defaults,
                                                                   std::string nameSpace,
                                                                   std::optional<std::filesystem::path> trustRoot,
                                                                   Text status, Text didPair) {
  return std::make_shared<PlayerPeerConnection>(Passkey{}, std::move(computer), std::move(defaults),
                                                std::move(nameSpace), std::move(trustRoot), std::move(status),
                                                std::move(didPair));
}

PlayerPeerConnection::PlayerPeerConnection(Passkey, PlayerComputer computer, platform::UserDefaults defaults,
                                           std::string nameSpace, std::optional<std::filesystem::path> trustRoot,
                                           Text status, Text didPair)
    : computer_(std::move(computer)),
      defaults_(std::move(defaults)),
      namespace_(std::move(nameSpace)),
      trustRoot_(std::move(trustRoot)),
      didPair_(std::move(didPair)),
      status_(std::move(status)) {}

std::string PlayerPeerConnection::localDeviceID(platform::UserDefaults& defaults) {
  std::string id = defaults.string(kDeviceIDKey).value_or("");
  if (id.empty()) {
    id = platform::uuidV4Lower();
    // Takes unsigned char because toupper is undefined for negative values.
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  defaults.set(kDeviceIDKey, id);
  return id;
}

void PlayerPeerConnection::connect(FirstDraft firstDraft, Completion completion) {
  {
    std::lock_guard lock(mutex_);
    if (task_) return;
  }
  set(phase_, Phase::inspecting);
  setDetail("Waiting");
  set(paired_, false);
  target_.reset();
  // Called without the mutex, because the attempt locks it in keep() and taskCancelled() and it is
  // not recursive.
  auto task = run(weak_from_this(), std::move(firstDraft), std::move(completion));
  std::lock_guard lock(mutex_);
  task_ = std::move(task);
}

void PlayerPeerConnection::cancel() {
  Connection open;
  {
    std::lock_guard lock(mutex_);
    if (task_) task_->cancel();
    // Moving the pointer out leaves the slot empty, so ended() has nothing left to close; the
    // close itself runs outside the lock.
    open = std::move(connection_);
  }
  if (open) open->close();
  // Holds the object weakly, so a queued reset does nothing once the object is gone.
  auto settle = [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    set(self->paired_, false);
    self->target_.reset();
    set(self->phase_, Phase::idle);
  };
  if (platform::MainQueue::isCurrent()) {
    settle();
  } else {
    platform::MainQueue::async(settle);
  }
}

bool PlayerPeerConnection::running() const {
  std::lock_guard lock(mutex_);
  return task_.has_value();
}

void PlayerPeerConnection::desktopStatus(const std::string& text) {
  if (!*paired_.current() || running()) return;
  setDetail(text);
}

void PlayerPeerConnection::setDetail(const std::string& text) {
  set(detail_, text);
  if (status_) {
    // The local copy keeps the callable alive even if the call drops the last reference to this
    // object.
    const auto status = status_;
    status(text);
  }
}

void PlayerPeerConnection::keep(Connection connection) {
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
}

PlayerPeerConnection::Connection PlayerPeerConnection::release() {
  std::lock_guard lock(mutex_);
  return std::move(connection_);
}

void PlayerPeerConnection::ended(std::exception_ptr error, bool cancelled) {
  if (auto open = release()) open->close();
  if (error) {
    // An error that follows a cancel() (a closed read, say) is the cancel's.
    auto text = cancelled ? std::nullopt : peerFailureText(error);
    if (text) {
      set(phase_, Phase::failed);
      setDetail(*text);
    } else {
      set(phase_, Phase::idle);
    }
  }
  // Cleared last, so running() stays true while the phase and text change, and a connect() made
  // from the status callback does nothing.
  std::lock_guard lock(mutex_);
  task_.reset();
}

bool PlayerPeerConnection::taskCancelled() const {
  std::lock_guard lock(mutex_);
  return task_ && task_->cancelled();
}

bool PlayerPeerConnection::dottedIPv4(const std::string& address) {
  in_addr parsed{};
  // inet_pton returns 1 only for four decimal parts; malformed text and short forms give 0.
  return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

}  // namespace zyl::player
