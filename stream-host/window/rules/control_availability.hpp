#pragma once
// Which controls of the host's windows can be used, and the summary labels
// that follow the settings, without a toolkit. The inputs are the controls'
// selected indices as the popups hold them; the rules only enable and
// disable, except that a tuning no longer offered falls back to automatic.
// Plain functions; any thread.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/window/rules/host_destination.hpp"

namespace zyl::host {

// Popup indices as the controls hold them (-1: nothing selected).
struct ControlState {
  bool streaming = false;     // S
  bool emulator = false;      // E
  bool benchmarking = false;  // B
  int sourceMode = 0;
  int codec = 0;
  int displayConfiguration = 0;
  bool hdr = false;
  int chromaSampling = 0;
  int scalingProcessor = 0;
  int colorRange = 0;
  int audioMode = 0;
  bool hdrCaptureAvailable = false;  // the machine can capture HDR at all
  std::size_t sourceCount = 0;
  std::size_t microphoneCount = 0;
  std::size_t outputCount = 0;
  // The stored settings of the selected preparation profile.
  MacApplicationSettings application;
};

struct ControlAvailability {
  bool stop = false;
  // sourceMode, refreshSource, audio mode/location/layout, input, gamepad
  // profile, mouse, touch, emulator, discover, encoder probe, network and
  // speaker tests, and the three preparation controls.
  bool idleControls = false;
  bool sourcePopup = false;
  bool microphonePopup = false;
  bool regionFields = false;
  bool audioPopup = false;
  bool cursorToggle = false;
  bool destinationControls = false;  // destination, benchmark, stability
  bool recoveryTest = false;
  bool audioAnalysis = true;
  bool applicationClear = false;
  bool applicationTimeout = false;
  bool codeField = false;
  // While streaming: the cast (stop) button. Idle: decided by castEnabled().
  bool castWhileStreaming = false;

  // The video controls.
  bool codecPopup = false;
  bool encoderModePopup = false;
  bool displayConfigurationPopup = false;
  bool matchingAllowed = false;  // refresh policy and restore switch
  bool tuningEditable = false;
  bool scaling = false;          // scaling mode and processor
  bool chromaColourFEC = false;  // chroma, colour range, FEC field and stepper
  bool chroma444Item = false;
  bool fullRangeItem = false;
  bool hdrToggle = false;
  bool hevcItem = false;

  friend bool operator==(const ControlAvailability&, const ControlAvailability&) = default;
};

ControlAvailability availability(const ControlState& state);

// The codec a codec popup index stands for: beyond the ends, h264.
StreamVideoCodec codecAt(int index);
StreamEncoderMode encoderModeAt(int index);

struct TuningState {
  std::array<bool, 4> items{};  // automatic, lowestLatency, balanced, quality
  // The index to select instead of the current one; nothing keeps it.
  std::optional<int> select;
  bool popup = false;
};
// `selected`: the tuning popup's index (out of range counts as automatic).
TuningState tuningState(const std::set<StreamEncoderTuning>& supported, int selected, bool editable);

// The cast action's word when no local-access destination is chosen, the
// same in both languages.
inline constexpr std::string_view kSelectDestination = "Select a destination device.";

// Idle: the cast button needs a local-access destination and a listed source.
bool castEnabled(bool destinationHasLocalAccess, int selectedSource, std::size_t sourceCount);
// Why the idle cast button is disabled, in the words the cast action uses
// ("Select a destination device.", then the source's); nothing when enabled.
std::optional<std::string> castBlockedReason(bool destinationHasLocalAccess, int selectedSource,
                                             std::size_t sourceCount);

// What a device search found that the cast can use: the names of the
// local-access destinations, joined by ", "; empty when there is none.
std::string foundDestinationNames(const std::vector<ZYLHostDestination>& found);

struct QualityText {
  std::string quality;
  std::string advanced;
  friend bool operator==(const QualityText&, const QualityText&) = default;
};
// With an active profile, its summary; otherwise the chosen source's title,
// or the waiting text.
QualityText qualityText(const std::optional<StreamProfile>& activeProfile,
                        const std::optional<std::string>& sourceTitle);

// "IP Linux: <address>" (or "—"); the ADB route with the emulator.
std::string routeText(bool emulator, const std::optional<std::string>& localAddress);
// The slider's value rounded half away from zero, and "%".
std::string volumeText(double value);

}  // namespace zyl::host
