/*
 * Checks what the main window shows on a refresh: the telemetry panel, engine status, dashboard
 * metrics and capabilities, profile and receiver lines, phase label, desktop sessions and status
 * line. Each is computed from values passed in, so the tests fill a telemetry sample or a list of
 * leases and compare the resulting text or struct. The language is shared by the process, and the
 * fixture sets it before and after each test.
 */
#include "stream-host/window/rules/main_window_refresh.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// Expected texts are in English unless a test switches; TearDown hands Indonesian back, so a
// switch does not reach the next test.
class MainWindowRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { HostLocalization::select(HostLanguagePreference::english); }
  void TearDown() override { HostLocalization::select(HostLanguagePreference::indonesian); }
};

// A filled telemetry report that the tests copy and alter one field at a time. Several values sit
// where rounding shows: 59.96 prints as 60.0, 9.96 as 10.0 and 256.6 as 257, while the exact
// halves 3.25 and 0.125 go to the even digit as 3.2 and 0.12.
EngineTelemetry sample() {
  EngineTelemetry t;
  t.state = "streaming";
  t.backend = "FFmpeg libx264 software";
  t.gpu = "Media engine (FFmpeg)";
  t.display = "Main Display";
  t.width = 1920;
  t.height = 1080;
  t.fps = 59.96;
  t.receiverFPS = 59.94;
  t.receiverTargetFPS = 60;
  t.receiverThermalStatus = 1;
  t.receiverAvailableMemoryMB = 2048;
  t.mediaBitrateMbps = 19.84;
  t.targetBitrateMbps = 20;
  t.rttMs = 3.25;
  t.lossPercent = 0.125;
  t.videoPacketsPerSecond = 1800.4;
  t.audioPacketsPerSecond = 100;
  t.injectedPacketLossPercent = 0;
  t.decoderQueue = 1;
  t.mediaQueue = 2;
  t.encodeAverageMs = 4.44;
  t.encodeP95Ms = 6;
  t.encodeMaximumMs = 9.96;
  t.hostCPUPercent = 12.5;
  t.hostMemoryMB = 210.4;
  t.hostPeakMemoryMB = 256.6;
  t.avDriftMs = 3.0;
  t.audioBufferedMs = 40;
  // Above 2147483647, the largest signed 32-bit number, so formatting it as a signed int would
  // print a negative count. The recovery events below do the same.
  t.audioUnderruns = 4000000000u;
  t.audioDevice = "Default Linux";
  t.audioChannels = 2;
  t.audioVolumePercent = 80;
  t.startupMs = 350.25;
  t.lastRecoveryMs = 0;
  t.recoveryRequests = 3;
  t.recoveryEvents = 3000000000u;
  t.inputEvents = 42;
  t.cursorVisible = true;
  return t;
}

// Splits the panel at newlines. The rest after the last newline is added even when empty, so
// "a\nb" gives two lines, an empty text gives one, and a stray newline at the end of the panel
// would raise the count above 17.
std::vector<std::string> lines(const std::string& panel) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The condition assigns end before the body or the step uses it; the step then jumps past the
  // newline just found.
  for (std::size_t end; (end = panel.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(panel.substr(start, end - start));
  }
  out.push_back(panel.substr(start));
  return out;
}

TEST_F(MainWindowRefreshTest, TheTelemetryPanelLaysOutSeventeenFixedLines) {
  const std::string expected =
      "state       streaming\n"
      "backend     FFmpeg libx264 software\n"
      "GPU/display Media engine (FFmpeg) · Main Display\n"
      "media       1920×1080 · 60.0 FPS\n"
      "receiver    59.9 / 60 FPS\n"
      "receiver hw thermal 1 · free RAM 2048 MiB\n"
      "bitrate     19.8 / 20 Mbps\n"
      "network     RTT 3.2 ms · loss 0.12%\n"
      "packets     video 1800/s · audio 100/s · injected 0.00%\n"
      "queue       decoder 1 · media 2\n"
      "encode      avg 4.4 · p95 6.0 · max 10.0 ms\n"
      "host        CPU 12.5% · RAM 210/peak 257 MiB\n"
      "A/V         drift +3.0 ms · buffer 40.0 ms · underrun 4000000000\n"
      "audio       Default Linux · 2ch · 80%\n"
      "timing      startup 350.2 ms · recovery 0.0 ms\n"
      "recovery    request 3 · recovered 3000000000\n"
      "input       42 · cursor on";
  // Labels are padded to twelve columns so the values line up, for example "state" with seven
  // spaces. Compared as one string, the panel also fixes the order of its lines and the lack of a
  // final newline.
  EXPECT_EQ(telemetryPanel(sample()), expected);
}

TEST_F(MainWindowRefreshTest, PanelVariantsShowSignsMutesAndMissingValues) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*change)(EngineTelemetry&);
    std::size_t line;  // 0-based
    std::string expected;
  };
  // A missing value can take its neighbours with it: no receiver frames hides the target rate too,
  // and no width hides the whole size. A missing height alone does not, and prints as 1920×0.
  const std::vector<Case> cases = {
      {"negative drift", [](EngineTelemetry& t) { t.avDriftMs = -1.5; }, 12,
       "A/V         drift -1.5 ms · buffer 40.0 ms · underrun 4000000000"},
      {"muted", [](EngineTelemetry& t) { t.audioMuted = true; }, 13, "audio       Default Linux · 2ch · 80% · mute"},
      {"no receiver frames", [](EngineTelemetry& t) { t.receiverFPS = 0; }, 4, "receiver    —"},
      {"no width", [](EngineTelemetry& t) { t.width = 0; }, 3, "media       — · 60.0 FPS"},
      {"no height", [](EngineTelemetry& t) { t.height = 0; }, 3, "media       1920×0 · 60.0 FPS"},
      {"no memory report", [](EngineTelemetry& t) { t.receiverAvailableMemoryMB = 0; }, 5,
       "receiver hw thermal 1 · free RAM —"},
      {"cursor hidden", [](EngineTelemetry& t) { t.cursorVisible = false; }, 16, "input       42 · cursor off"},
  };
  for (const auto& c : cases) {
    // A new sample for each case, so a change does not carry over.
    auto t = sample();
    c.change(t);
    const auto panel = lines(telemetryPanel(t));
    // Stops the test if the count is off, since the next line indexes into the list.
    ASSERT_EQ(panel.size(), 17u) << c.name;
    EXPECT_EQ(panel[c.line], c.expected) << c.name;
  }
}

TEST_F(MainWindowRefreshTest, ThePanelFollowsTheInterfaceLanguage) {
  HostLocalization::select(HostLanguagePreference::indonesian);
  const auto panel = lines(telemetryPanel(sample()));
  // "jaringan" is one letter longer than "network" and the five spaces stay, so this value starts
  // one column further right. Numbers keep the full stop in Indonesian.
  EXPECT_EQ(panel[7], "jaringan     RTT 3.2 ms · loss 0.12%");  // the run of spaces is fixed
  EXPECT_EQ(panel[15], "recovery    request 3 · pulih 3000000000");
}

TEST_F(MainWindowRefreshTest, EngineStatusFollowsTheEngineInUse) {
  struct Case {
    bool smart, smartStreaming;
    std::string state;
    EngineStatus expected;
  };
  const std::string backend = "FFmpeg libx264 software";
  // Without the smart engine the worker's state decides, and the smart session's flag is ignored.
  // With it the roles swap. The backend text is passed through in all cases.
  const std::vector<Case> cases = {
      {false, false, "error", {false, "Engine error", backend}},
      {false, false, "streaming", {true, "Streaming", backend}},
      {false, true, "ready", {false, "Engine ready", backend}},
      {true, true, "ready", {true, "Streaming", backend}},
      // The smart engine never shows the worker's state.
      {true, true, "error", {true, "Streaming", backend}},
      {true, false, "error", {false, "Engine ready", backend}},
      {true, false, "streaming", {false, "Engine ready", backend}},
  };
  for (const auto& c : cases) {
    EngineTelemetry t;
    t.state = c.state;
    t.backend = backend;
    EXPECT_EQ(engineStatus(c.smart, c.smartStreaming, t), c.expected) << c.smart << c.smartStreaming << c.state;
  }
}

TEST_F(MainWindowRefreshTest, MetricsShowOnlyLiveNativeFiniteValues) {
  struct Case {
    double x;
    bool smart, live;
    std::string expected;
  };
  // Only positive finite numbers from a live native stream are shown, so zero counts as "not
  // measured". 0.05 is stored slightly above its decimal value and rounds up to 0.1, while
  // 1234567.25 is an exact half and goes to the even digit.
  const std::vector<Case> cases = {
      {59.94, false, true, "59.9"},  {0.05, false, true, "0.1"},   {0, false, true, "—"},
      {-1, false, true, "—"},        {59.94, true, true, "—"},     {59.94, false, false, "—"},
      {std::numeric_limits<double>::infinity(), false, true, "—"},
      {std::numeric_limits<double>::quiet_NaN(), false, true, "—"},
      {1234567.25, false, true, "1234567.2"},  // no grouping
  };
  for (const auto& c : cases) EXPECT_EQ(measured(c.x, c.smart, c.live), c.expected) << c.x;

  auto t = sample();
  // The first value is the receiver's rate, 59.94 shown as 59.9; the host's own 59.96 would show
  // as 60.0.
  EXPECT_EQ(dashboardMetrics(t, false, true), (std::vector<std::string>{"59.9", "19.8", "3.2", "4.4", "—", "1920×1080"}));
  EXPECT_EQ(dashboardMetrics(t, true, true), std::vector<std::string>(6, "—"));
  t.height = 0;
  // Here a missing height hides the whole size, unlike the panel, which prints 1920×0.
  EXPECT_EQ(dashboardMetrics(t, false, true).back(), "—");
  // Keyboard and mouse need both devices, and say so while a locked session
  // holds them; the gamepad row is its backend's; system audio needs a
  // default output to capture, unknown until listed.
  const struct {
    // Offers 3 and 7 count as supported but 1 does not: both of the two lowest bits must be set,
    // and a further bit does no harm.
    int offer;
    bool held;
    bool gamepad;
    // Three states: a device exists, none exists, or the list has not arrived yet, which shows as
    // "Unknown" rather than as a missing device.
    std::optional<bool> audioDevice;
    const char* keyboardAndMouse;
    const char* gamepadRow;
    const char* audioRow;
  } rows[] = {{0, false, false, false, "Not supported", "Not supported", "No audio device"},
              {3, false, false, true, "Supported", "Not supported", "Supported"},
              {1, false, true, std::nullopt, "Not supported", "Supported", "Unknown"},
              {7, false, true, true, "Supported", "Supported", "Supported"},
              {0, true, true, true, "Held while locked", "Supported", "Supported"}};
  for (const auto& row : rows)
    EXPECT_EQ(dashboardCapabilities(t, row.offer, row.held, row.gamepad, row.audioDevice),
              (std::vector<std::string>{"FFmpeg libx264 software", row.keyboardAndMouse, row.gamepadRow, row.audioRow,
                                        "Not supported"}))
        << row.offer << " " << row.gamepad;
  HostLocalization::select(HostLanguagePreference::indonesian);
  // Index 1 is the keyboard and mouse row. The held state wins even though the offer is 0.
  EXPECT_EQ(dashboardCapabilities(t, 0, true, false, true)[1], "Ditahan, terkunci");
}

TEST_F(MainWindowRefreshTest, ProfileAndReceiverLines) {
  StreamProfile hevc;
  hevc.videoCodec = StreamVideoCodec::hevc;
  hevc.fps = 120;
  StreamProfile automatic;
  automatic.videoCodec = StreamVideoCodec::automatic;
  automatic.fps = 30;
  // The flag decides where the engine's name comes from: when false, the text passed in is ignored
  // and the chosen engine is named. Without a profile the codec is a dash and the rate falls back
  // to 60.
  EXPECT_EQ(dashboardProfile(false, "ZYL Smart Engine", ZYLStreamEngine::native, std::nullopt),
            "ZYL Native Engine · — · 60 FPS");
  EXPECT_EQ(dashboardProfile(false, "ZYL Native Engine", ZYLStreamEngine::smart, hevc), "ZYL Smart Engine · HEVC · 120 FPS");
  EXPECT_EQ(dashboardProfile(true, "ZYL Smart Engine", ZYLStreamEngine::native, automatic),
            "ZYL Smart Engine · Automatic (HEVC for 1440p/4K) · 30 FPS");

  // Without a session neither name nor address is shown. With one, the name comes first and the
  // address stands in when there is no name.
  EXPECT_EQ(dashboardReceiver(false, std::string("Ruang Tamu"), "192.0.2.4"), "No active session");
  EXPECT_EQ(dashboardReceiver(true, std::string("Ruang Tamu"), "192.0.2.4"), "Ruang Tamu");
  EXPECT_EQ(dashboardReceiver(true, std::nullopt, "192.0.2.4"), "192.0.2.4");
}

TEST_F(MainWindowRefreshTest, ThePhaseLabelFollowsBenchmarkWorkerAndWindow) {
  struct Case {
    bool benchmarking;
    std::string state;
    bool streaming;
    PhaseLook expected;
  };
  // The checks run in order: a benchmark wins over all else, then a streaming worker gives the
  // live look. Otherwise the window decides, keeping the present label while it streams and going
  // to ready when it does not, even after a worker error.
  const std::vector<Case> cases = {
      {true, "streaming", true, PhaseLook::yellow}, {false, "streaming", false, PhaseLook::live},
      {false, "error", false, PhaseLook::ready},    {false, "ready", true, PhaseLook::keep},
  };
  for (const auto& c : cases) EXPECT_EQ(phaseLook(c.benchmarking, c.state, c.streaming), c.expected) << c.state;
}

// Builds a lease whose state and authorization are set separately, so a test can have one approved
// but not authorized. The session and generation carry the name, which shows whose lease was
// picked.
DesktopHostLease lease(std::string name, DesktopLeaseState state, bool authorized, bool stopping, bool audio) {
  DesktopHostLease lease;
  lease.name = std::move(name);
  lease.peer.address = "192.0.2.7";
  lease.state = state;
  if (authorized) {
    lease.authorization = DesktopEngineAuthorization{};
    // Uses the name stored in the lease, because the parameter has been moved from by now.
    lease.authorization->session = "session-" + lease.name;
    lease.authorization->generation = "generation-" + lease.name;
  }
  lease.stopping = stopping;
  lease.audio = audio;
  return lease;
}

TEST_F(MainWindowRefreshTest, DesktopStatusCountsSettledSessionsAndFollowsTheFirstApproved) {
  // One stopping, one without authorization: none counts, the first decides.
  const auto two = desktopStatus({lease("pending", DesktopLeaseState::pending, true, false, true),
                                  lease("Laptop", DesktopLeaseState::approved, true, true, true),
                                  lease("Tablet", DesktopLeaseState::approved, false, false, false)});
  EXPECT_EQ(two.connected, 0);
  EXPECT_EQ(two.peer, "Laptop");
  EXPECT_EQ(two.incomingDetail, "Connected · Screen and audio granted");
  EXPECT_EQ(two.line, "Laptop · 192.0.2.7 · Status belum diketahui");
  // The target is filled in although stopping is disabled, because Laptop is already stopping.
  // Code that acts on the target has to check stopEnabled too.
  EXPECT_EQ(two.stopTarget, std::make_pair(std::string("session-Laptop"), std::string("generation-Laptop")));
  EXPECT_FALSE(two.stopEnabled);

  struct Case {
    bool audio;
    std::string detail, line;
  };
  for (const auto& c : std::vector<Case>{{true, "Connected · Screen and audio granted", "Desk · 192.0.2.7 · Layar & audio"},
                                         {false, "Connected · Screen granted", "Desk · 192.0.2.7 · Layar"}}) {
    const auto one = desktopStatus({lease("Desk", DesktopLeaseState::approved, true, false, c.audio)});
    EXPECT_EQ(one.connected, 1);
    EXPECT_EQ(one.incomingDetail, c.detail);
    EXPECT_EQ(one.line, c.line);
    EXPECT_TRUE(one.stopEnabled);
  }

  // A denied lease gives the same result as having no sessions, even though it holds an
  // authorization: no peer line and no stop target.
  const auto none = desktopStatus({lease("Desk", DesktopLeaseState::denied, true, false, true)});
  EXPECT_EQ(none, (DesktopStatus{0, "No active sessions", "Local sessions connect after identity verification.",
                                 std::nullopt, std::nullopt, false}));
}

TEST_F(MainWindowRefreshTest, TheStatusLineLeavesALiveReportOnceNothingRuns) {
  const std::string live = "Streaming Mirror display · 1920×1080 @ 60 FPS";
  struct Case {
    const char* name;
    std::string status;
    HostActivityNow now;
    bool idle;
  };
  // An empty activity means that nothing runs. The next five rows set one source of activity each,
  // and any one of them is enough to keep the text. The last rows have nothing running but keep
  // their text, since they are not live reports: "Streaming dihentikan dari TV" shows that the
  // first word alone does not make one.
  const std::vector<Case> cases = {
      {"the session ended", live, {}, true},
      {"an activity is bound", live, {true, false, false, false, 0}, false},
      {"the window streams", live, {false, true, false, false, 0}, false},
      {"the worker streams", live, {false, false, true, false, 0}, false},
      {"a smart session streams", live, {false, false, false, true, 0}, false},
      {"a desktop session runs", live, {false, false, false, false, 1}, false},
      {"the stop from the television", "Streaming dihentikan dari TV", {}, false},
      {"a failure", "Capture berhenti: no display", {}, false},
      {"the idle text", "Ready for TV connections", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(statusBackToIdle(c.status, c.now), c.idle) << c.name;
}

}  // namespace
}  // namespace zyl::host
