#pragma once
// What the internet pairing window shows and does, without a toolkit: the
// host creates a pairing code and watches for the pairing it makes, the
// player redeems one (and, to connect with it, waits for the pairing to be
// usable), and either role lists its pairings, changes one's input devices
// or revokes it. Everything goes through the role's client; the client's
// snapshot is the only record of pairings.
//
// Shared (create()) and main queue only: every task it starts runs there
// and holds it weakly; results arriving after cancel() are dropped. The
// published values may be read and observed from any thread. The pairing
// code never reaches the log.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/internet/pairing_qr.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::player {

class InternetSessions;

class InternetPairingModel : public std::enable_shared_from_this<InternetPairingModel> {
  struct Private {};

 public:
  using Json = platform::Json;
  template <class T = void>
  using Task = platform::MainTask<T>;

  enum class Mode { code, add, connectCode, trusted, policy, confirmRevoke };

  // The engine calls the model makes: the synchronous protocol check and
  // one broker command. Taken from the coordinator's engine.
  struct Engine {
    std::function<Json(const Json& command)> checked;
    std::function<Json(smart::ZYLSmartBroker& broker, const Json& command)> brokerCall;
    static Engine real();
  };

  // A code may expire at most this far ahead of the reply.
  static constexpr std::chrono::seconds kLongestExpiry{302};
  static constexpr std::chrono::seconds kWatchStep{1};
  static constexpr std::chrono::seconds kConnectWait{30};
  static constexpr std::chrono::milliseconds kConnectStep{250};
  // Longer pairing lists are not looked at.
  static constexpr std::size_t kPairingLimit = 256;

  // The engine is the coordinator's when it exists, else the real one.
  static std::shared_ptr<InternetPairingModel> create(Mode mode, std::shared_ptr<InternetClient> client,
                                                      const std::shared_ptr<InternetSessions>& sessions);
  static std::shared_ptr<InternetPairingModel> create(Mode mode, std::shared_ptr<InternetClient> client,
                                                      std::weak_ptr<InternetSessions> sessions, Engine engine);
  InternetPairingModel(Private, Mode mode, std::shared_ptr<InternetClient> client,
                       std::weak_ptr<InternetSessions> sessions, Engine engine);
  ~InternetPairingModel();
  InternetPairingModel(const InternetPairingModel&) = delete;
  InternetPairingModel& operator=(const InternetPairingModel&) = delete;

 private:
  template <class T>
  static platform::Published<T> published(T value) {
    return platform::Published<T>(std::make_shared<const T>(std::move(value)));
  }
  platform::Published<Mode> mode_;
  platform::Published<bool> busy_ = published(false);
  platform::Published<std::string> message_ = published(std::string());
  platform::Published<bool> messageFailed_ = published(false);
  platform::Published<std::string> code_ = published(std::string());
  platform::Published<std::string> entry_ = published(std::string());
  platform::Published<int> inputDevices_ = published(0);
  platform::Published<std::vector<Json>> rows_ = published(std::vector<Json>());
  platform::Published<std::optional<Json>> selected_ = published(std::optional<Json>());
  platform::Published<std::optional<PairingQr>> qr_ = published(std::optional<PairingQr>());

 public:
  const platform::Published<Mode>& mode = mode_;
  const platform::Published<bool>& busy = busy_;
  const platform::Published<std::string>& message = message_;
  // Whether `message` tells of a failure (else of a step or a success).
  const platform::Published<bool>& messageFailed = messageFailed_;
  const platform::Published<std::string>& code = code_;
  const platform::Published<std::string>& entry = entry_;
  const platform::Published<int>& inputDevices = inputDevices_;
  const platform::Published<std::vector<Json>>& rows = rows_;
  const platform::Published<std::optional<Json>>& selected = selected_;
  const platform::Published<std::optional<PairingQr>>& qr = qr_;

  const std::shared_ptr<InternetClient> client;
  const std::weak_ptr<InternetSessions> sessions;

  // Closes the window; the panel installs it.
  std::function<void()> dismiss = [] {};
  // Mode connectCode: continues to the connection review with the pairing record.
  std::function<void(const Json& record)> reviewPair;

  // What the window changes for its own navigation and toggles.
  void setMode(Mode value) { set(mode_, value); }
  void setMessage(std::string value) {
    set(messageFailed_, false);
    set(message_, std::move(value));
  }
  void setEntry(std::string value) { set(entry_, std::move(value)); }
  void setInputDevices(int value) { set(inputDevices_, value); }
  void setSelected(std::optional<Json> value) { set(selected_, std::move(value)); }

  // The title of the current mode, in the interface language.
  std::string title() const;
  static const char* titleKey(Mode mode);
  bool canSubmitCode() const;
  // The client's device at the other end of `record`.
  std::optional<InternetDevice> peer(const Json& record) const;

  const std::string& pending() const { return pending_; }
  const std::string& invitation() const { return invitation_; }
  bool alive() const { return alive_; }
  // The code's monotonic end (boot clock), once one was shown.
  std::optional<platform::Nanoseconds> deadline() const { return deadline_; }

  // Host: asks for a new code; ignored while busy.
  void createCode();
  // Player: redeems `entry`; ignored unless alive and canSubmitCode().
  void submitCode();
  // Fills `rows` from the snapshot; `refresh` asks the client first.
  void loadPairs(bool refresh);
  // Opens the policy page for `record` when its mask is 0..7.
  void select(const Json& record);
  // Saves the selected pairing's input devices or revokes it.
  void mutate(bool revoke);
  // Ends the model's work and closes the window; once.
  void cancel();

 private:
  template <class T>
  static void set(platform::Published<T>& value, T next) {
    if (*value.current() != next) value.publish(std::make_shared<const T>(std::move(next)));
  }
  // `message` becomes the text of `key`, told as a failure or not.
  void say(const char* key, bool failed = false);
  // The client's snapshot when it counts: fresh and not empty.
  std::optional<Json> usableSnapshot() const;
  // Its pairing list when it is a list of at most 256 objects.
  static std::optional<Json> pairingList(const std::optional<Json>& snapshot);

  using Body = std::function<Task<>(std::shared_ptr<InternetPairingModel>)>;
  void run(Body body);
  static Task<> operation(std::weak_ptr<InternetPairingModel> weak, Task<> body);
  static Task<> creation(std::shared_ptr<InternetPairingModel> self);
  static Task<> submission(std::shared_ptr<InternetPairingModel> self, std::string entry);
  static Task<> mutation(std::shared_ptr<InternetPairingModel> self, std::string id, bool revoke);
  static Task<> watching(std::weak_ptr<InternetPairingModel> weak, std::string invitation,
                         platform::Nanoseconds deadline, platform::WallTime expiry);
  static Task<> withdrawal(std::shared_ptr<InternetClient> client, std::string request);

  const Engine engine_;
  std::optional<Task<>> operation_;
  std::optional<Task<>> watch_;
  std::string pending_;
  std::string invitation_;
  std::optional<platform::Nanoseconds> deadline_;
  bool alive_ = true;
};

}  // namespace zyl::player
