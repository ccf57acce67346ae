#pragma once
// The player's first contact with a host on the local network: learns the
// host's key, asks the host's user for a pairing or a first stream over the
// local access dialogue (one mutual-TLS connection per step, one envelope
// line out, one reply line back), stores the granted trust record and hands
// back a DesktopTarget.
//
// Main queue only, except cancel() (any thread). The attempt is one
// MainTask holding this object weakly; TLS, keychain and store work run off
// the main queue. Failures never throw: they end in `phase` failed with a
// `detail` text; a cancellation ends in idle without a status call.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-player/records/desktop_target.hpp"
#include "stream-player/records/player_computer.hpp"

namespace zyl::player {

class PlayerPeerConnection : public std::enable_shared_from_this<PlayerPeerConnection> {
  struct Passkey {};

 public:
  enum class Phase { idle, inspecting, pairing, complete, failed };

  using Text = std::function<void(const std::string&)>;
  // Given the host key, the input mask (0..15) the user allows for a first
  // stream, or nothing when the user declines.
  using FirstDraft = std::function<platform::MainTask<std::optional<int>>(const std::string& hostKey)>;
  using Completion = std::function<void(const DesktopTarget&)>;

  static constexpr std::string_view kDeviceIDKey = "player.deviceID";
  static constexpr std::string_view kPlayerNamespace = "com.zyl.stream.player.macos.control.v1";

  static std::shared_ptr<PlayerPeerConnection> create(PlayerComputer computer, platform::UserDefaults defaults,
                                                      std::string nameSpace,
                                                      std::optional<std::filesystem::path> trustRoot, Text status,
                                                      Text didPair);
  PlayerPeerConnection(Passkey, PlayerComputer computer, platform::UserDefaults defaults, std::string nameSpace,
                       std::optional<std::filesystem::path> trustRoot, Text status, Text didPair);
  PlayerPeerConnection(const PlayerPeerConnection&) = delete;
  PlayerPeerConnection& operator=(const PlayerPeerConnection&) = delete;

  // The stored device id (an upper-case UUID created when missing), written
  // back on every call.
  static std::string localDeviceID(platform::UserDefaults& defaults);

  // Starts an attempt unless one is still running (also a cancelled one
  // that has not finished). `completion` runs on success only.
  void connect(FirstDraft firstDraft, Completion completion);
  // Any thread: cancels the attempt and closes its open connection; a
  // withdrawal already due still goes out.
  void cancel();
  // After a success and while no attempt runs: shows a session status.
  void desktopStatus(const std::string& text);

  const platform::Published<Phase>& phase() const { return phase_; }
  const platform::Published<std::string>& fingerprint() const { return fingerprint_; }
  const platform::Published<std::string>& detail() const { return detail_; }
  const platform::Published<bool>& paired() const { return paired_; }

  const PlayerComputer& computer() const { return computer_; }
  const std::optional<DesktopTarget>& target() const { return target_; }
  // A present task is a running attempt.
  bool running() const;

 private:
  struct Attempt;
  using Connection = std::shared_ptr<core::ZYLSecureConnection>;

  static platform::MainTask<> run(std::weak_ptr<PlayerPeerConnection> weak, FirstDraft firstDraft,
                                  Completion completion);
  static platform::MainTask<platform::Json> exchange(std::weak_ptr<PlayerPeerConnection> weak,
                                                     std::shared_ptr<Attempt> attempt, platform::Json envelope,
                                                     std::optional<std::string> pin, bool cleanup);
  static platform::MainTask<> withdraw(std::shared_ptr<Attempt> attempt, platform::Json envelope);
  void ended(std::exception_ptr error, bool cancelled);

  void setDetail(const std::string& text);
  template <class T>
  static void set(platform::Published<T>& value, T next) {
    value.publish(std::make_shared<const T>(std::move(next)));
  }
  bool taskCancelled() const;
  static bool dottedIPv4(const std::string& address);
  void keep(Connection connection);
  Connection release();

  platform::Published<Phase> phase_{std::make_shared<const Phase>(Phase::idle)};
  platform::Published<std::string> fingerprint_{std::make_shared<const std::string>()};
  platform::Published<std::string> detail_{std::make_shared<const std::string>()};
  platform::Published<bool> paired_{std::make_shared<const bool>(false)};
  PlayerComputer computer_;
  platform::UserDefaults defaults_;
  std::string namespace_;
  std::optional<std::filesystem::path> trustRoot_;
  Text didPair_;
  Text status_;
  std::optional<DesktopTarget> target_;
  std::optional<platform::MainTask<>> task_;
  // The connection of the step in progress; cancel() closes it from any thread.
  mutable std::mutex mutex_;  // guards task_ and connection_
  Connection connection_;
};

}  // namespace zyl::player
