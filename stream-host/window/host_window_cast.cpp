// The window's streaming actions: the primary button, the offer of this
// computer's display to a local player through the shell's request panel,
// the stops, the search for destinations, and the profile and receiver
// credentials the receiver tests use.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "platform/text.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/access_code_entry.hpp"
#include "stream-host/window/rules/control_availability.hpp"

namespace zyl::host {
namespace {

// What cast() learns off the main thread.
struct CastOffer {
  // Default-constructed until the read succeeds. When error is set, cast() shows that error and
  // uses none of the other fields.
  DesktopDisplayGeometry geometry;
  std::string sourceName;
  // Empty when the picked destination has no trust record. cast() passes that on both as a missing
  // record and as a false flag to the request panel.
  std::optional<ZYLLocalRecord> record;
  int offered = 0;
  std::exception_ptr error;
};

// Runs on the worker that cast() starts, so it takes the service and a plain id and touches
// neither the window nor its controls. It gathers everything before returning, which lets the main
// thread build the request without a further wait.
CastOffer readOffer(HostServiceApi& service, const std::string& destinationID) {
  CastOffer offer;
  try {
    offer.geometry = service.currentDesktopSource();
    const auto snapshot = offer.geometry.snapshot();
    // A snapshot without a name, or with one that isn't a string, leaves sourceName empty instead
    // of throwing.
    if (const auto name = snapshot.find("name"); name != snapshot.end() && name->is_string()) {
      offer.sourceName = name->get<std::string>();
    }
    // The first record with the matching id wins. It can be moved out because the loop stops there
    // and the list is no longer read. The offered inputs are then a bit mask: with 5 available and
    // no record, 5 & 7 gives 5, while a record that allows 3 gives 5 & 3 = 1.
    for (auto& record : service.localRecords()) {
      if (record.id != destinationID) continue;
      offer.record = std::move(record);
      break;
    }
    // All three input kinds until a trust record says otherwise.
    offer.offered = service.desktopInputsAvailable() & (offer.record ? offer.record->inputDevices : 7);
  } catch (...) {
    // An exception can't cross from the worker to the main queue by itself, so it travels as a
    // pointer. The fields read before the throw keep their values, and offered is still 0.
    offer.error = std::current_exception();
  }
  return offer;
}

// Gives -1 when the popup has no chosen row, and that value goes into ProfileControls unchanged.
int index(const QComboBox* popup) { return popup->currentIndex(); }

// Text that isn't a whole number counts as 0, and so does an empty field. " 1920 " gives 1920,
// because the blanks are trimmed first.
std::int64_t integer(const QLineEdit* field) { return field->text().trimmed().toLongLong(); }

}  // namespace

void HostWindowController::primaryAction() {
  if (streaming) stop();
  else cast();
}

// Works in three hops: checks on the main thread, readOffer() on a worker, then back to the main
// thread to open the shell's panel. The stream itself is requested only when the panel calls the
// start step it is handed.
void HostWindowController::cast() {
  if (internetMode || streaming) return;
  const QVariant chosen = destinationPicker->currentData();
  // The type test comes first because a picker with no chosen row, or with a row that carries
  // other data, has no ZYLHostDestination to read. A destination without local access gets the
  // same message.
  if (chosen.metaType() != QMetaType::fromType<ZYLHostDestination>() ||
      !chosen.value<ZYLHostDestination>().localAccess) {
    return showMessage(std::string(kSelectDestination));
  }
  const auto destination = chosen.value<ZYLHostDestination>();
  const int source = sourcePopup->currentIndex();
  // Only checks that a source row is chosen and still has its item. The row isn't sent on: what
  // gets offered is the desktop source readOffer() asks the service for.
  if (source < 0 || static_cast<std::size_t>(source) >= sourceItems.size() || !openLocalRequest) return;
  armReceiverSelection();
  // The display, the trust store's files and the engine's controller state
  // may each keep a caller waiting: read them on a worker.
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [service = service, destination, self = QPointer(this), guard = std::weak_ptr<int>(lifetime_)] {
        // The job carries its own references to the service and the id, so it can finish after the
        // window is gone. It passes self along without using it, and the shared pointer spares the
        // second hop a copy of the geometry and the record.
        auto offer = std::make_shared<CastOffer>(readOffer(*service, destination.id));
        platform::MainQueue::async([service, destination, self, guard, offer] {
          // The lifetime_ token goes with the controller's members, while QPointer is cleared only
          // later, in the base destructor. Testing both on the main thread covers that gap.
          if (guard.expired() || !self) return;
          if (offer->error) return self->showMessage(errorDescription(offer->error));
          // Tested a second time because the hook may have been taken away while the worker was
          // reading.
          if (!self->openLocalRequest) return;
          // The start step holds no window: the shell's panel outlives it.
          LocalRequestStart start = [service, destination, record = offer->record,
                                     generation = offer->geometry.generation()](
                                        std::shared_ptr<smart::ZYLSmartFence> fence, int inputs,
                                        std::function<void(std::exception_ptr)> completion) {
            // The generation is the one the geometry had when it was read, so the request refers
            // to the display state the panel was opened for, however long the user takes to
            // answer.
            service->requestLocalStream(destination.address, destination.port, record, destination.id, generation,
                                        inputs, std::move(fence), [completion](std::exception_ptr error) {
                                          // The panel may pass an empty completion, and calling an
                                          // empty std::function would throw.
                                          if (completion) completion(error);
                                        });
          };
          self->openLocalRequest(destination, offer->sourceName, "", offer->offered, offer->record.has_value(),
                                 std::move(start));
        });
      });
}

void HostWindowController::stop() {
  const auto snapshot = service->state().current();
  // There is nothing to stop without a current activity, and the button then stays as it was.
  if (!snapshot || !snapshot->activity) return;
  // Disabled before the request goes out, so that a second click can't send another stop while the
  // answer is pending.
  stopButton->setEnabled(false);
  service->stopForQuit(snapshot->activity->id,
                       [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_)](bool stopped) {
                         // The answer may come on another thread, and widgets may be touched only
                         // on the main one.
                         platform::MainQueue::async([self, guard, stopped] {
                           if (guard.expired() || !self) return;
                           self->setStreamingUI(false);
                           self->activeProfile.reset();
                           if (stopped) self->showStatus("mac_status_streaming_stopped");
                           else self->showMessage("Status belum diketahui");
                         });
                       });
}

void HostWindowController::stopDesktopSession() {
  if (!desktopSettingsTarget) return;
  desktopStopButton->setEnabled(false);
  // Copies the pair, so the request keeps its session and generation even if desktopSettingsTarget
  // changes before the answer comes.
  const auto [session, generation] = *desktopSettingsTarget;
  service->stopDesktopFromUI(session, generation,
                             [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_)](bool stopped) {
                               platform::MainQueue::async([self, guard, stopped] {
                                 if (guard.expired() || !self) return;
                                 self->refreshDesktopStatus();
                                 if (!stopped) self->showMessage("Status belum diketahui");
                               });
                             });
}

void HostWindowController::discoverTV() {
  if (review || streaming || benchmarkingTV) return;
  // Leaves before any state changes, so the button isn't disabled for a search that nobody would
  // carry out.
  if (!findDevices) return;
  // A search the shell never answers (its scan failed) ends by itself.
  const int search = ++deviceSearch_;
  discoveringReceivers = true;
  discoverButton->setEnabled(false);
  showStatus("mac_status_searching_tv");
  // The number ties the timer to its own search: if search 4 was answered and search 5 is running,
  // the timer of 4 finds 4 != 5 and does nothing. With this as context, the timer's call is
  // dropped once the controller is destroyed.
  QTimer::singleShot(kDeviceSearchWait, this, [this, search] {
    if (discoveringReceivers && search == deviceSearch_) endDeviceSearch({});
  });
  // Comes last because the shell may answer at once through updateDestinations(), which reports a
  // result only while discoveringReceivers is set.
  findDevices();
}

void HostWindowController::updateDestinations(std::vector<ZYLHostDestination> found) {
  destinations = std::move(found);
  const auto chosen = std::find_if(destinations.begin(), destinations.end(),
                                   [this](const ZYLHostDestination& destination) { return destination.id == destinationID; });
  // The chosen device is recognised by its id, so a changed address is picked up here. If the
  // device is not in the list, the earlier address stays.
  if (chosen != destinations.end()) destinationAddress = chosen->address;
  updateDestinationMenu();
  updatePrimaryActionAvailability();
  // A list that arrives without a search by the user, such as the one startRefreshing() asks for,
  // updates the menu and leaves the status line alone.
  if (discoveringReceivers) endDeviceSearch(destinations);
}

void HostWindowController::endDeviceSearch(const std::vector<ZYLHostDestination>& found) {
  // Clearing the flag also disarms the timer that discoverTV() set, so one search is reported
  // once.
  discoveringReceivers = false;
  discoverButton->setEnabled(!streaming);
  const auto names = foundDestinationNames(found);
  if (names.empty()) return showStatus("mac_status_tv_not_found");
  showStatus("mac_status_tv_found", {names});
}

ProfileControls HostWindowController::profileControls() const {
  ProfileControls controls;
  // Needs a chosen source: with no row, -1 turns into a huge index and at() throws
  // std::out_of_range.
  controls.source = sourceItems.at(static_cast<std::size_t>(sourcePopup->currentIndex()));
  controls.region = StreamRegion{integer(regionXField), integer(regionYField), integer(regionWidthField),
                                 integer(regionHeightField)};
  // If the display is no longer known, the bounds and the pixel width keep their defaults.
  if (const auto display = displays->display(controls.source.displayID)) {
    controls.displayBounds = display->bounds;
    controls.displayPixelWidth = display->pixelsWide;
  }
  controls.showCursor = cursorToggle->isChecked();
  controls.volume = volumeSlider->value();
  controls.muted = muteToggle->isChecked();
  controls.remoteInput = inputToggle->isChecked();
  controls.scaling = index(scalingPopup);
  controls.scalingProcessor = index(scalingProcessorPopup);
  controls.chromaSampling = index(chromaSamplingPopup);
  controls.colorRange = index(colorRangePopup);
  controls.videoFEC = integer(videoFECField);
  controls.audioMode = index(audioModePopup);
  controls.audioLocation = index(audioLocationPopup);
  controls.hdr = hdrToggle->isChecked();
  controls.codec = index(codecPopup);
  controls.encoderMode = index(encoderModePopup);
  controls.displayConfiguration = index(displayConfigurationPopup);
  controls.displayRefresh = index(displayRefreshPopup);
  controls.restoreDisplay = restoreDisplayToggle->isChecked();
  controls.encoderTuning = index(encoderTuningPopup);
  controls.audioLayout = index(audioLayoutPopup);
  controls.audioOutput = index(audioPopup);
  // The popups give only row numbers, so the ids go along in list order for the rules to look up.
  for (const auto& output : audioOutputs) controls.audioOutputs.push_back(output.id);
  controls.microphone = index(microphonePopup);
  for (const auto& microphone : microphones) controls.microphones.push_back(microphone.id);
  controls.mouseMode = index(mouseModePopup);
  controls.touchControl = index(touchControlPopup);
  controls.emulator = emulatorToggle->isChecked();
  // Has no control here: it is read from the stored defaults on each call.
  controls.localMediaEncryption = platform::UserDefaults::standard().string("localMediaEncryption");
  return controls;
}

// The qualified name is needed, since inside the class the plain one finds this method and not the
// free function.
StreamProfile HostWindowController::selectedProfile() const { return zyl::host::selectedProfile(profileControls()); }

// Gives both values or neither. If the address is blank or the code doesn't resolve, the user gets
// a status line and a beep, and the caller only has to stop.
std::optional<std::pair<std::string, std::string>> HostWindowController::receiverCredentials() {
  const std::string address = platform::trimWhitespace(destinationAddress);
  const auto code = resolvedReceiverAccessCode(codeField->stringValue().toStdString());
  if (code && !address.empty()) return std::pair(address, *code);
  showStatus("mac_status_enter_address_code");
  if (beep) beep();
  return std::nullopt;
}

}  // namespace zyl::host
