/*
 * Checks the record that feeds the dashboard screen: how it compares, how it is constructed and
 * what it holds at launch. Most records come from PresentationFixture, and the tests copy one,
 * change a part and compare the copy with its source. The launch tests go through runtime()
 * instead, with a bundle built by bundleWith() or the application's own. Because labels are chosen
 * while a record is being built, tests that expect particular wording store a language through
 * ClientLanguage first.
 */
#include "stream-ui/presentation/dashboard_presentation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/host_name.hpp"
#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using test::PresentationFixture;

// Fixed bytes keep the id the same on each run, so a failure can be repeated.
core::UUID session() {
  core::UUID id;
  id.bytes[0] = 0x5a;
  id.bytes[15] = 0x01;
  return id;
}

// Each variant starts from base again and departs from it in one respect, so an inequality can be
// put down to that part alone. A new field in the record needs its own variant here, otherwise
// leaving it out of the comparison would go unnoticed.
TEST(DashboardPresentation, EveryFieldTakesPartInEquality) {
  const ZYLDashboardPresentation base = PresentationFixture().withDevices().withTrustedDevices();
  EXPECT_EQ(base, ZYLDashboardPresentation(PresentationFixture().withDevices().withTrustedDevices()));

  auto signIn = base;
  signIn.windowsSignInSession = session();
  EXPECT_NE(base, signIn);

  // A selection holding an empty string is a present value and must differ from no selection at
  // all.
  const ZYLDashboardPresentation selectedEmpty = PresentationFixture().withDevices().selecting("");
  EXPECT_NE(selectedEmpty, ZYLDashboardPresentation(PresentationFixture().withDevices()));

  // The order of the cards counts, not just which cards there are. Indexes 0 and 2 need the
  // fixture to supply at least three devices, and the two must differ for the swap to show.
  auto reordered = base;
  std::swap(reordered.devices[0], reordered.devices[2]);
  EXPECT_NE(base, reordered);

  // A card replaced by one of the same id keeps its identity but changes the record.
  auto busy = base;
  // This refers into base, not busy, so it stays readable after busy.devices[0] is overwritten on
  // the next line.
  const auto& first = base.devices[0];
  busy.devices[0] = ZYLDevicePresentation(first.id(), first.name(), first.detail(), first.platform(),
                                          ZYLDeviceState::connecting, first.supportsSteam(), first.supportsGamepad());
  EXPECT_EQ(busy.devices[0].id(), first.id());
  EXPECT_NE(base, busy);
  auto noGamepad = base;
  noGamepad.devices[0] = ZYLDevicePresentation(first.id(), first.name(), first.detail(), first.platform(),
                                               first.state(), first.supportsSteam(), false);
  EXPECT_NE(base, noGamepad);

  auto settings = base;
  settings.streamingSettings.performanceOverlay = true;
  EXPECT_NE(base, settings);
  auto host = base;
  host.hostConfiguration.framesPerSecond = 60;
  EXPECT_NE(base, host);
  const ZYLDashboardPresentation connecting =
      PresentationFixture().withDevices().withTrustedDevices().withNotice(ZYLConnectionNoticeKind::connecting);
  const ZYLDashboardPresentation failed =
      PresentationFixture().withDevices().withTrustedDevices().withNotice(ZYLConnectionNoticeKind::failed);
  EXPECT_NE(base, connecting);
  EXPECT_NE(connecting, failed);
  auto format = base;
  format.videoFormat = ZYLVideoFormat{1920, 1080, 0x34323076, false};
  EXPECT_NE(base, format);
  auto invitation = base;
  invitation.cameraInvitation = core::ZYLCameraInvitation{"00", "Studio PC", "192.168.1.20", "ab", {}};
  EXPECT_NE(base, invitation);
}

// NaN is unequal to itself under IEEE rules, and the record's comparison must let that through. A
// record with such a statistic therefore looks changed on each comparison, which matters to code
// that uses equality to skip work.
TEST(DashboardPresentation, StatisticsHoldingNaNNeverCompareEqual) {
  auto record = PresentationFixture().record();
  record.streamStatistics = PresentationFixture::sampleStatistics();
  const auto copy = record;
  EXPECT_EQ(record, copy);
  record.streamStatistics->packetLossPercent = std::numeric_limits<double>::quiet_NaN();
  // The copy carries the same NaN, and the record differs even from itself below. A shortcut that
  // compares addresses first would break the last expectation.
  const auto nanCopy = record;
  EXPECT_NE(record, nanCopy);
  EXPECT_FALSE(record == record);
}

// The stored language is Indonesian, yet the fixture's decoder text is English. That contrast
// shows which diagnostics came from the fixture and which were filled in by the shorter
// constructor.
TEST(DashboardPresentation, ConstructorsLeaveTheSignInSessionAbsent) {
  test::ClientLanguage language;
  language.store(Json("indonesian"));
  const ZYLDashboardPresentation full = PresentationFixture().withDevices().record();
  EXPECT_FALSE(full.windowsSignInSession);
  EXPECT_EQ(full.diagnostics.decoder(), "Runtime information unavailable");

  // The arguments are matched by position, and neighbours such as the texts and flags share types,
  // so a swapped pair would still compile. Neither diagnostics nor a sign-in session is passed,
  // which leaves both to the constructor.
  const ZYLDashboardPresentation shorter(
      full.deviceName, full.networkLabel, full.version, full.connectionCode, full.requiresConnectionCode,
      full.receiverState, full.devices, full.selectedDeviceID, full.searching, full.searchMessage,
      full.hostSettings, full.hostStarting, full.streaming, full.videoFormat, full.streamStatistics,
      full.capabilities, full.trustedDevices, full.controllers, full.steamGames, full.connectionNotice,
      full.pairingCodeDeviceID, full.pairingErrorMessage, full.pairingBusy, full.requestedTouchControlMode,
      full.gamepadAvailable, full.cameraInvitation, full.cameraStatus, full.cameraTrustedDevices,
      full.streamingSettings, full.hostConfiguration);
  EXPECT_FALSE(shorter.windowsSignInSession);
  EXPECT_EQ(shorter.diagnostics, ZYLDiagnosticPresentation::defaults());
  EXPECT_EQ(shorter.diagnostics.localNetwork(), "Belum diperiksa");
  // With the diagnostics made equal, the last comparison covers the remaining fields at once and
  // shows that the arguments reached their own places.
  auto same = full;
  same.diagnostics = shorter.diagnostics;
  EXPECT_EQ(shorter, same);
}

// Raw text is matched exactly, with no trimming and no change of case. Text that is not recognised
// gives no value; it does not turn into the unknown platform, which has the raw text "unknown" of
// its own.
TEST(DashboardPresentation, RawValuesMatchExactly) {
  EXPECT_EQ(ZYLDevicePlatform::fromRaw("macOS"), ZYLDevicePlatform::macOS);
  EXPECT_EQ(ZYLDevicePlatform::fromRaw("unknown"), ZYLDevicePlatform::unknown);
  EXPECT_EQ(ZYLDevicePlatform::fromRaw("android"), ZYLDevicePlatform::android);
  for (const char* other : {"Windows", "macos", "Linux", " linux", ""}) {
    EXPECT_FALSE(ZYLDevicePlatform::fromRaw(other)) << other;
  }
  EXPECT_EQ(ZYLUIRole::fromRaw("host"), ZYLUIRole::host);
  EXPECT_FALSE(ZYLUIRole::fromRaw("Host"));
  // The order is part of the expectation: player comes before host, so code that lists the roles
  // can depend on it.
  const auto roles = ZYLUIRole::allCases();
  ASSERT_EQ(roles.size(), 2U);
  EXPECT_EQ(roles[0], ZYLUIRole::player);
  EXPECT_EQ(roles[1], ZYLUIRole::host);
}

// An absent argument leaves the key out of the bundle, while Json(nullptr) stores the key with a
// null value. The version test needs both situations.
ZYLBundleInfo bundleWith(std::optional<Json> version) {
  ZYLBundleInfo bundle;
  if (version) bundle.entries.emplace(ZYLBundleInfo::shortVersionKey, *version);
  return bundle;
}

// Pins the values shown before any real state has arrived. English is stored before runtime() is
// called, since the labels are settled during that call.
TEST(DashboardPresentation, RuntimeIsTheStartingRecord) {
  test::ClientLanguage language;
  language.store(Json("english"));
  const auto record = ZYLDashboardPresentation::runtime(bundleWith(Json("1.4.0")));
  EXPECT_EQ(record.deviceName, platform::localizedHostName());
  EXPECT_EQ(record.networkLabel, "Network unavailable");
  EXPECT_EQ(record.version, "1.4.0");
  EXPECT_EQ(record.connectionCode, "");
  EXPECT_TRUE(record.requiresConnectionCode);
  EXPECT_EQ(record.receiverState, ZYLReceiverState::starting);
  EXPECT_TRUE(record.devices.empty());
  EXPECT_FALSE(record.selectedDeviceID);
  EXPECT_FALSE(record.searching);
  EXPECT_FALSE(record.searchMessage);
  EXPECT_EQ(record.hostSettings, ZYLHostSettingsPresentation("720p \u00B7 30 FPS", "Device audio", "Balanced"));
  // Flags and optionals are joined in one expectation, as an optional counts as true when it holds
  // a value. A failure names the group, so the member at fault has to be looked up.
  EXPECT_FALSE(record.hostStarting || record.streaming || record.pairingBusy || record.gamepadAvailable);
  EXPECT_FALSE(record.windowsSignInSession || record.videoFormat || record.streamStatistics);
  EXPECT_EQ(record.capabilities,
            ZYLMobileCapabilities(false, true, false, false, false, false, false, false, true, false,
                                  {ZYLResolution::p360, ZYLResolution::p480, ZYLResolution::p720,
                                   ZYLResolution::p1080},
                                  60, "Not available on this device"));
  EXPECT_TRUE(record.trustedDevices.empty() && record.controllers.empty() && record.steamGames.empty() &&
              record.cameraTrustedDevices.empty());
  EXPECT_EQ(record.diagnostics, ZYLDiagnosticPresentation::defaults());
  EXPECT_FALSE(record.connectionNotice || record.pairingCodeDeviceID || record.pairingErrorMessage ||
               record.cameraInvitation);
  EXPECT_EQ(record.requestedTouchControlMode, "directTouch");
  EXPECT_EQ(record.cameraStatus, "Disconnected");
  EXPECT_EQ(record.streamingSettings, ZYLStreamingSettingsDraft());
  EXPECT_EQ(record.hostConfiguration, ZYLHostConfiguration());
}

// The labels are plain text fixed when the record is made. A later change of language does not
// reach a record that already exists; a new one has to be built.
TEST(DashboardPresentation, RuntimeKeepsTheLanguageOfTheCall) {
  test::ClientLanguage language;
  language.store(Json("indonesian"));
  const auto record = ZYLDashboardPresentation::runtime(ZYLBundleInfo::application());
  // Switching after the call is the point of the test: labels looked up on reading would now come
  // out in English.
  language.store(Json("english"));
  EXPECT_EQ(record.networkLabel, "Jaringan belum tersedia");
  EXPECT_EQ(record.cameraStatus, "Terputus");
  EXPECT_EQ(record.hostSettings, ZYLHostSettingsPresentation("720p \u00B7 30 FPS", "Audio perangkat", "Seimbang"));
  EXPECT_EQ(record.diagnostics.streamingMetrics(), "Tidak ada stream aktif");
  // This reason stays in English although the record was made under Indonesian, unlike the labels
  // around it.
  EXPECT_EQ(record.capabilities.unavailableReason, "Not available on this device");
  EXPECT_EQ(record.version, ZYL_PROJECT_VERSION);
}

// Text is taken as it stands, including empty text, which stays empty. A missing key, a number or
// a null gives the dash: 140 becomes a dash, not "140".
TEST(DashboardPresentation, VersionIsTheBundleTextOrADash) {
  struct Case {
    std::optional<Json> entry;
    const char* version;
  };
  const Case cases[] = {
      {Json("1.4.0"), "1.4.0"}, {std::nullopt, "\u2014"}, {Json(140), "\u2014"},
      {Json(nullptr), "\u2014"}, {Json(""), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZYLDashboardPresentation::runtime(bundleWith(c.entry)).version, c.version)
        << (c.entry ? c.entry->dump() : "missing");
  }
}

}  // namespace
}  // namespace zyl::ui
