#pragma once
// What the phone and the television root models work out alike from the
// presentation: the notice task's key, the device a pairing code is for,
// the session's device name, and the shape of their keyed tasks. Main
// thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_task.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/sheets/rules/root_wiring.hpp"

namespace zyl::ui {

// The open notice's id, none without one.
std::optional<std::string> noticeKey(const ZYLDashboardPresentation& presentation);
// The first device with the id; none for no id or no such device.
std::optional<ZYLDevicePresentation> deviceWithID(const std::vector<ZYLDevicePresentation>& devices,
                                                  const std::optional<std::string>& id);
// The selected device's name, "receiver" when none is selected or known.
std::string sessionDeviceName(const ZYLDashboardPresentation& presentation);

// A keyed task's body that runs step(owner, key) once on the main queue
// and waits for nothing; a run cancelled before it began, or whose owner
// is gone, does nothing. The key is copied: the run outlives the caller's.
template <class Key, class Owner, class Step>
typename ZYLKeyedTask<Key>::Body ownedKeyedTask(std::weak_ptr<Owner> weak, Step step) {
  return [weak = std::move(weak), step = std::move(step)](Key key) -> platform::MainTask<> {
    if (co_await platform::task::stopRequested()) co_return;
    if (const auto self = weak.lock()) step(*self, key);
  };
}

// What both root screens' models keep of the sheets and alert they share,
// for their views to read; the models move it.
class ZYLRootSheetState {
 public:
  bool settingsPresented() const { return settingsPresented_; }
  const std::optional<ZYLDevicePresentation>& pairingDevice() const { return pairingDevice_; }
  const std::optional<ZYLDevicePresentation>& launchDevice() const { return launchDevice_; }
  bool sessionPresented() const { return sessionPresented_; }
  const std::optional<ZYLConnectionNotice>& connectionNotice() const { return connectionNotice_; }

 protected:
  ZYLRootSheetState(bool settingsPresented, std::optional<ZYLConnectionNotice> connectionNotice)
      : settingsPresented_(settingsPresented), connectionNotice_(std::move(connectionNotice)) {}

  bool settingsPresented_;
  std::optional<ZYLDevicePresentation> pairingDevice_;
  std::optional<ZYLDevicePresentation> launchDevice_;
  bool sessionPresented_ = false;
  std::optional<ZYLConnectionNotice> connectionNotice_;
};

// The coordinator operations the callbacks reach, taken from a root's own
// actions; the root adds its select and presentActivePlayerSession.
template <class Actions>
ZYLRootActions rootActionsFrom(const Actions& actions) {
  ZYLRootActions root;
  root.loadSteamArtwork = actions.loadSteamArtwork;
  root.launch = actions.launch;
  root.pairDevice = actions.pairDevice;
  root.cancelPairing = actions.cancelPairing;
  root.acceptConnectionNotice = actions.acceptConnectionNotice;
  root.rejectConnectionNotice = actions.rejectConnectionNotice;
  return root;
}

// Clears what a sheet or alert shows; true when it was shown, so the owner
// reports the change.
template <class T>
bool closeShown(std::optional<T>& shown) {
  if (!shown) return false;
  shown.reset();
  return true;
}
inline bool closeShown(bool& shown) { return std::exchange(shown, false); }

// The pairing sheet's completion for the device it shows (one that does
// nothing without one); the sheet's clearing runs clear(owner) while the
// owner lives.
template <class Owner, class Clear>
std::function<void(const std::optional<std::string>&)> pairingCompletionFor(
    const ZYLRootWiring& wiring, const std::optional<ZYLDevicePresentation>& device, std::weak_ptr<Owner> weak,
    Clear clear) {
  if (!device) return [](const std::optional<std::string>&) {};
  return wiring.pairingCompletion(*device, [weak = std::move(weak), clear = std::move(clear)] {
    if (const auto self = weak.lock()) clear(*self);
  });
}

}  // namespace zyl::ui
