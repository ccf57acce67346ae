/*
 * Builds what a refresh shows from the values passed in: telemetry and flags become dashboard
 * strings and a phase, and the desktop leases become one status value. No function here keeps
 * anything between calls. The live flag that measured, dashboardMetrics and dashboardReceiver
 * depend on is an argument; none of them works it out again from the telemetry. Numbers with
 * decimals go through fixed, and measured adds the dash for readings that do not count, while
 * telemetryPanel calls fixed directly and so prints zeros too.
 */
#include "stream-host/window/rules/main_window_refresh.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// printf's "%.Nf" without the process locale: the window's process runs
// under the user's, whose decimal sign may be a comma.
std::string fixed(double value, int precision) {
  // Room for 64 characters: with one decimal that is up to 62 digits before the point. A longer
  // number, such as 1e300, makes to_chars report an error and becomes the dash. NaN and infinity
  // are no error and come out as words.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (result.ec != std::errc()) return "—";
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buffer, result.ptr);
}

// "%+.1f": the sign always shown.
std::string signedFixed(double value) {
  auto text = fixed(value, 1);
  // The sign is taken from the value, not from the rounded text: 0.04 gives "+0.0" and -0.04 gives
  // "-0.0". NaN gets no plus.
  if (!std::signbit(value) && !std::isnan(value)) text.insert(0, "+");
  return text;
}

std::string codecName(StreamVideoCodec codec) {
  switch (codec) {
    case StreamVideoCodec::h264: return "H.264";
    case StreamVideoCodec::hevc: return "HEVC";
    case StreamVideoCodec::automatic: return Tr("mac_codec_automatic");
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new codec is left out.
  return "H.264";
}

// The padding is a fixed count and does not measure the label. It must not be negative, since the
// cast would turn it into a huge length.
std::string line(std::string_view key, int spaces, const std::string& value) {
  return Tr(key) + std::string(static_cast<std::size_t>(spaces), ' ') + value;
}

}  // namespace

// For the smart engine the telemetry's state is ignored, even "error"; only its backend is used,
// and smartStreaming alone decides between the two texts.
EngineStatus engineStatus(bool smart, bool smartStreaming, const EngineTelemetry& telemetry) {
  if (smart) {
    return {smartStreaming, smartStreaming ? "Streaming" : "Engine ready", telemetry.backend};
  }
  const bool live = telemetry.state == "streaming";
  if (live) return {true, "Streaming", telemetry.backend};
  if (telemetry.state == "error") return {false, "Engine error", telemetry.backend};
  return {false, "Engine ready", telemetry.backend};
}

std::string measured(double x, bool smart, bool live) {
  if (smart || !live || !std::isfinite(x) || x <= 0) return "—";
  return fixed(x, 1);
}

std::vector<std::string> dashboardMetrics(const EngineTelemetry& t, bool smart, bool live) {
  // Both dimensions must be at least 1; otherwise the cell shows a dash instead of half a size.
  const bool sized = live && !smart && t.width >= 1 && t.height >= 1;
  return {measured(t.receiverFPS, smart, live),
          measured(t.mediaBitrateMbps, smart, live),
          measured(t.rttMs, smart, live),
          measured(t.encodeAverageMs, smart, live),
          "—",
          sized ? std::to_string(t.width) + "×" + std::to_string(t.height) : "—"};
}

std::vector<std::string> dashboardCapabilities(const EngineTelemetry& telemetry, int inputOffer, bool inputHeld,
                                               bool gamepadReady, std::optional<bool> audioDevice) {
  const auto supported = [](bool yes) { return yes ? "Supported" : "Not supported"; };
  const char* held = HostLocalization::usesIndonesian() ? "Ditahan, terkunci" : "Held while locked";
  // The first test asks whether an answer exists, not what it is, so a known false reaches "No
  // audio device" and not "Unknown".
  const char* audio = !audioDevice ? "Unknown" : *audioDevice ? "Supported" : "No audio device";
  // A held input outranks the offer. Otherwise pointer and keyboard must both be there: an offer
  // of 7 gives 7 & 3 = 3 and is supported, while 1 or 5 leaves 1 and is not. The gamepad bit has
  // no effect here, as that row comes from gamepadReady.
  return {telemetry.backend, inputHeld ? held : supported((inputOffer & 3) == 3), supported(gamepadReady), audio,
          "Not supported"};
}

std::string dashboardProfile(bool bound, const std::string& desktopEngineName, ZYLStreamEngine storedEngine,
                             const std::optional<StreamProfile>& activeProfile) {
  const std::string engine = bound ? desktopEngineName : std::string(label(storedEngine));
  const std::string codec = activeProfile ? codecName(activeProfile->videoCodec) : "—";
  // Without an active profile the rate falls back to 60 while the codec shows a dash, as in
  // "<engine> · — · 60 FPS".
  const std::int64_t fps = activeProfile ? activeProfile->fps : 60;
  return engine + " · " + codec + " · " + std::to_string(fps) + " FPS";
}

std::string dashboardReceiver(bool live, const std::optional<std::string>& bindingName,
                              const std::string& destinationAddress) {
  if (!live) return "No active session";
  return bindingName ? *bindingName : destinationAddress;
}

// The order decides: a benchmark wins over a streaming worker, and a streaming worker wins over
// the window's mode. A worker in "error" gives ready when the window is not streaming and keep
// when it is.
PhaseLook phaseLook(bool benchmarking, const std::string& workerState, bool windowStreaming) {
  if (benchmarking) return PhaseLook::yellow;
  if (workerState == "streaming") return PhaseLook::live;
  if (!windowStreaming) return PhaseLook::ready;
  return PhaseLook::keep;
}

std::string telemetryPanel(const EngineTelemetry& t) {
  const auto n = [](auto value) { return std::to_string(value); };
  const std::string resolution = t.width != 0 ? n(t.width) + "×" + n(t.height) : "—";
  // The target rate appears only beside a measured one; without a reading the whole pair is
  // replaced by a dash.
  const std::string receiver =
      t.receiverFPS > 0 ? fixed(t.receiverFPS, 1) + " / " + n(t.receiverTargetFPS) + " FPS" : "—";
  // Zero is treated as no reading, not as exhausted memory.
  const std::string freeMemory = t.receiverAvailableMemoryMB != 0 ? n(t.receiverAvailableMemoryMB) + " MiB" : "—";
  // Each number is the count of spaces after a translated label, so a label of another length
  // shifts its values. The A/V line skips the helper and carries its own spacing in the literal.
  const std::vector<std::string> lines = {
      line("mac_telemetry_state", 7, t.state),
      line("mac_telemetry_backend", 5, t.backend),
      line("mac_telemetry_gpu", 1, t.gpu + " · " + t.display),
      line("mac_telemetry_media", 7, resolution + " · " + fixed(t.fps, 1) + " FPS"),
      line("mac_telemetry_receiver", 4, receiver),
      line("mac_telemetry_receiver_hw", 1,
           Tr("mac_telemetry_thermal") + " " + n(t.receiverThermalStatus) + " · " + Tr("mac_telemetry_free_ram") +
               " " + freeMemory),
      line("mac_telemetry_bitrate", 5, fixed(t.mediaBitrateMbps, 1) + " / " + n(t.targetBitrateMbps) + " Mbps"),
      line("mac_telemetry_network", 5, "RTT " + fixed(t.rttMs, 1) + " ms · loss " + fixed(t.lossPercent, 2) + "%"),
      line("mac_telemetry_packets", 5,
           "video " + fixed(t.videoPacketsPerSecond, 0) + "/s · audio " + fixed(t.audioPacketsPerSecond, 0) +
               "/s · injected " + fixed(t.injectedPacketLossPercent, 2) + "%"),
      line("mac_telemetry_queue", 7, "decoder " + n(t.decoderQueue) + " · media " + n(t.mediaQueue)),
      line("mac_telemetry_encode", 6,
           "avg " + fixed(t.encodeAverageMs, 1) + " · p95 " + fixed(t.encodeP95Ms, 1) + " · max " +
               fixed(t.encodeMaximumMs, 1) + " ms"),
      line("mac_telemetry_host", 8,
           "CPU " + fixed(t.hostCPUPercent, 1) + "% · RAM " + fixed(t.hostMemoryMB, 0) + "/peak " +
               fixed(t.hostPeakMemoryMB, 0) + " MiB"),
      "A/V         drift " + signedFixed(t.avDriftMs) + " ms · buffer " + fixed(t.audioBufferedMs, 1) +
          " ms · underrun " + n(t.audioUnderruns),
      line("mac_telemetry_audio", 7,
           t.audioDevice + " · " + n(t.audioChannels) + "ch · " + n(t.audioVolumePercent) + "%" +
               (t.audioMuted ? " · mute" : "")),
      line("mac_telemetry_timing", 6,
           "startup " + fixed(t.startupMs, 1) + " ms · recovery " + fixed(t.lastRecoveryMs, 1) + " ms"),
      line("mac_telemetry_recovery", 4,
           "request " + n(t.recoveryRequests) + " · " + Tr("mac_telemetry_recovered") + " " + n(t.recoveryEvents)),
      line("mac_telemetry_input", 7, n(t.inputEvents) + " · cursor " + (t.cursorVisible ? "on" : "off")),
  };
  std::string panel;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) panel += '\n';
    panel += lines[i];
  }
  return panel;
}

// Counts the connected sessions and describes one of them in a single pass. The details come from
// the first approved lease, even one that is stopping and so not counted. With that one first and
// a second approved, authorized lease behind it, connected is 1, yet the peer is the first and the
// stop button is disabled.
DesktopStatus desktopStatus(const std::vector<DesktopHostLease>& leases) {
  DesktopStatus status;
  const DesktopHostLease* active = nullptr;
  for (const auto& lease : leases) {
    if (lease.state != DesktopLeaseState::approved) continue;
    if (!active) active = &lease;
    if (!lease.stopping && lease.authorization) ++status.connected;
  }
  // Returning here leaves line and stopTarget empty and stopEnabled false, their defaults.
  if (!active) {
    status.peer = "No active sessions";
    status.incomingDetail = "Local sessions connect after identity verification.";
    return status;
  }
  status.peer = active->name;
  status.incomingDetail = active->audio ? "Connected · Screen and audio granted" : "Connected · Screen granted";
  // Stopping is tested before audio, so a lease on its way out no longer claims any granted media
  // in this line.
  const std::string media = active->stopping ? "Status belum diketahui" : active->audio ? "Layar & audio" : "Layar";
  status.line = active->name + " · " + active->peer.address + " · " + media;
  // The target is filled in even while the lease is stopping; stopEnabled is what keeps the button
  // from being used twice.
  if (active->authorization) {
    status.stopTarget = std::make_pair(active->authorization->session, active->authorization->generation);
  }
  status.stopEnabled = active->authorization.has_value() && !active->stopping;
  return status;
}

// The space after "Streaming" matters: the bare engine text "Streaming" does not match, while
// "Streaming Desktop · 1920×1080 @ 60 FPS" does.
bool reportsLiveSession(std::string_view status) {
  return status.starts_with("Streaming ") && status.ends_with(" FPS");
}

bool statusBackToIdle(std::string_view status, const HostActivityNow& now) {
  // Any one of the five sources keeps the text. When none runs, only a live-session report is
  // given up, so an error or other message stays on display.
  const bool running = now.activity || now.windowStreaming || now.workerStreaming || now.smartStreaming ||
                       now.desktopSessions > 0;
  return !running && reportsLiveSession(status);
}

}  // namespace zyl::host
