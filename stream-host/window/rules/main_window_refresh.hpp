#pragma once
// What the once-a-second refresh shows, without a toolkit: the dashboard's
// engine line, metrics, profile and receiver, the phase label, the
// seventeen-line telemetry panel and the desktop session line. Plain
// functions of the published state they are given; any thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stream-host/desktop-broker/desktop_host_lease.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/sender/engine_telemetry.hpp"

namespace zyl::host {

// The engine name the service reports while a smart host session is registered.
inline constexpr std::string_view kSmartEngineName = "ZYL Smart Engine";

struct EngineStatus {
  bool live = false;  // frames are flowing on the engine in use
  std::string engine;
  std::string encoder;
  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};
// `smart`: the service's desktop engine name is the smart engine's.
EngineStatus engineStatus(bool smart, bool smartStreaming, const EngineTelemetry& telemetry);

// "—" unless the native engine is live and `x` is finite and above zero;
// else `x` with one decimal, never localised.
std::string measured(double x, bool smart, bool live);
// FPS, bitrate, round trip, encode time, dropped frames (always "—"), and
// the output resolution.
std::vector<std::string> dashboardMetrics(const EngineTelemetry& telemetry, bool smart, bool live);
// The five capability rows: the encoder backend; keyboard and mouse as the
// host can drive them now (`inputOffer`: 1 pointer, 2 keyboard, 4 gamepad;
// `inputHeld`: none while the login session is locked, said so);
// the virtual gamepad as its backend stands; system audio as the output
// devices were last listed (`audioDevice`: a default output to capture, or
// absent while the list is not yet known); then the fixed answer.
std::vector<std::string> dashboardCapabilities(const EngineTelemetry& telemetry, int inputOffer, bool inputHeld,
                                               bool gamepadReady, std::optional<bool> audioDevice);
// "<engine> · <codec> · <fps> FPS". `bound`: the host has an activity, whose
// engine is then the service's; otherwise the stored choice.
std::string dashboardProfile(bool bound, const std::string& desktopEngineName, ZYLStreamEngine storedEngine,
                             const std::optional<StreamProfile>& activeProfile);
// The activity's name, else the destination address, while live.
std::string dashboardReceiver(bool live, const std::optional<std::string>& bindingName,
                              const std::string& destinationAddress);

// The phase label after a refresh.
enum class PhaseLook {
  yellow,  // a receiver benchmark runs: only the colour changes
  live,    // mac_phase_live in the accent colour
  ready,   // mac_phase_ready in green
  keep,    // streaming mode, worker not streaming yet: as setStreamingUI left it
};
PhaseLook phaseLook(bool benchmarking, const std::string& workerState, bool windowStreaming);

// The telemetry panel: seventeen lines, no line feed after the last.
std::string telemetryPanel(const EngineTelemetry& telemetry);

struct DesktopStatus {
  int connected = 0;
  std::string peer;
  std::string incomingDetail;
  // "<name> · <address> · <media word>" for the status and summary labels;
  // nothing without an approved lease (the summary is then left alone).
  std::optional<std::string> line;
  // Session and generation the stop button stops.
  std::optional<std::pair<std::string, std::string>> stopTarget;
  bool stopEnabled = false;
  friend bool operator==(const DesktopStatus&, const DesktopStatus&) = default;
};
// `leases` in the service's order.
DesktopStatus desktopStatus(const std::vector<DesktopHostLease>& leases);

// The engine's report of a session going live ("Streaming <source> ·
// <width>×<height> @ <fps> FPS"): true only while that session runs.
bool reportsLiveSession(std::string_view status);
// What runs now, as the refresh sees it.
struct HostActivityNow {
  bool activity = false;          // the service has a bound activity
  bool windowStreaming = false;   // the window is in streaming mode
  bool workerStreaming = false;   // the worker's last telemetry says "streaming"
  bool smartStreaming = false;    // a smart session produced a frame
  int desktopSessions = 0;        // approved desktop sessions
};
// The status line goes back to the idle text: it still claims a live
// session and none runs any more.
bool statusBackToIdle(std::string_view status, const HostActivityNow& now);

}  // namespace zyl::host
