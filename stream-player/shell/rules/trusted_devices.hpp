#pragma once
// The trusted local devices window's behaviour without a toolkit: it owns
// the window's state and carries out its actions against the role's local
// access handler, the host role and the player workspace, which it reaches
// through `TrustedDevicesWorld`. Store reads, policy writes and decisions
// run off the main queue; everything else, every world call and every
// change notification happens on the main queue. A refresh that finishes
// after a newer one started is dropped.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "stream-player/shell/rules/trusted_devices_state.hpp"

namespace zyl::host {
class ZYLLocalAccess;
}

namespace zyl::player {

struct TrustedDevicesWorld {
  using Completion = std::function<void(std::exception_ptr)>;  // on the main queue
  std::shared_ptr<host::ZYLLocalAccess> access;
  // The input bits this side can offer now (the handler's `available`).
  std::function<int()> available;
  // Host form.
  std::function<std::vector<platform::Json>()> localSessions;
  std::function<void(const std::string& requestId, bool accept, int inputs)> decideLocalSession;
  std::function<void(const std::string& address, std::shared_ptr<smart::ZYLSmartFence>, Completion)> pairLocal;
  std::function<void(const host::ZYLLocalRecord&, std::shared_ptr<smart::ZYLSmartFence>, Completion)>
      requestLocalStream;
  // Player form.
  std::function<std::shared_ptr<PlayerPeerConnection>(const std::string& address)> localPairPeer;
  std::function<void(const std::string& computerId)> showRequest;
  // The window; unset ones do nothing.
  std::function<bool()> windowExists;
  std::function<double()> contentWidth;
  std::function<void(const std::string& title)> setTitle;
  std::function<void(TrustedSize)> setContentSize;
  std::function<void()> closeWindow;
  // Asks "Remove" for the record's name; `remove` runs on the first button only.
  std::function<void(const std::string& name, std::function<void()> remove)> confirmRemoval;
};

class TrustedDevices : public std::enable_shared_from_this<TrustedDevices> {
  struct Passkey {};

 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{250};

  // Reads the pending requests and the records once (failures: empty).
  static std::shared_ptr<TrustedDevices> create(TrustedDevicesWorld world);
  TrustedDevices(Passkey, TrustedDevicesWorld world);
  ~TrustedDevices();
  TrustedDevices(const TrustedDevices&) = delete;
  TrustedDevices& operator=(const TrustedDevices&) = delete;

  const TrustedDevicesState& state() const { return state_; }
  const TrustedDevicesWorld& world() const { return world_; }
  int available() const;
  // Called after every change of the state.
  std::function<void()> changed;
  // No read, write or decision is under way.
  bool settled() const { return running_ == 0; }

  // The content appeared: refreshes now and every 0.25 s. The content
  // went: the loop ends, the fence closes and the peer is cancelled.
  void appeared();
  void disappeared();

  void refresh();
  void setAddress(std::string value);
  void addPair();
  void connect(const host::ZYLLocalRecord& record);
  void cancel();  // the busy row's "Cancel"
  void close();   // "Close"
  void setAutoJoin(const host::ZYLLocalRecord& record, bool value);
  void edit(const host::ZYLLocalRecord& record);
  void setMask(int value);
  void dismissEditor();
  void save();
  void remove(const host::ZYLLocalRecord& record);
  // A local access request's card, and a desktop-session request's.
  void decide(const std::string& requestId, bool accept, int inputs);
  void decideSession(const std::string& requestId, bool accept, int inputs);

 private:
  struct Read;
  using Task = platform::MainTask<>;
  static Task refreshTask(std::weak_ptr<TrustedDevices> weak, std::uint64_t generation);
  static Task loopTask(std::weak_ptr<TrustedDevices> weak);
  static Task policyTask(std::weak_ptr<TrustedDevices> weak, host::ZYLLocalRecord record, bool autoJoin, int inputs,
                         bool revoke, bool closesEditor, int offeredNow = 0);
  static Task decideTask(std::weak_ptr<TrustedDevices> weak, std::string requestId, bool accept, int inputs);
  void apply(Read read);
  void hostFinished(const std::shared_ptr<smart::ZYLSmartFence>& fence, std::exception_ptr error);
  void stopOperation();
  void succeeded();
  void notify() const;

  TrustedDevicesWorld world_;
  TrustedDevicesState state_;
  std::uint64_t generation_ = 0;
  int running_ = 0;
  std::optional<Task> loop_;
};

}  // namespace zyl::player
