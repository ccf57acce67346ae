/*
 * Checks equality and a few derived values for the small records shown in lists and diagnostics.
 * Helpers build a complete record, and the tests change one part to see whether the comparison
 * notices. Trusted device rows also carry an optional trust record, from which localHost() decides
 * whether the peer can be offered as a host. Only the diagnostics test depends on the stored
 * language.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/diagnostic_presentation.hpp"
#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using core::ZYLLocalRole;
using core::ZYLLocalTrustRecord;
using platform::Json;

// The resolutions are already a std::set here, so order and repeats are gone before the record is
// built. The other arguments stay fixed, so two results can differ only in the set or in the
// reason.
ZYLMobileCapabilities capabilities(std::set<ZYLResolution> resolutions, std::string reason) {
  return ZYLMobileCapabilities(false, true, false, false, false, false, false, false, true, false,
                               std::move(resolutions), 60, std::move(reason));
}

TEST(MobileCapabilities, ResolutionsCompareAsASet) {
  const auto first = capabilities({ZYLResolution::p360, ZYLResolution::p480, ZYLResolution::p720,
                                   ZYLResolution::p1080},
                                  "Not available on this device");
  // The same four resolutions are listed backwards with 720p given twice. The set drops the
  // repeat, so the record must equal the first one.
  const auto second = capabilities({ZYLResolution::p1080, ZYLResolution::p720, ZYLResolution::p480,
                                    ZYLResolution::p360, ZYLResolution::p720},
                                   "Not available on this device");
  EXPECT_EQ(first, second);
  EXPECT_NE(first, capabilities(first.supportedResolutions, "Not supported"));
  EXPECT_NE(first, capabilities({ZYLResolution::p360}, "Not available on this device"));
  auto faster = first;
  faster.maximumFramesPerSecond = 120;
  EXPECT_NE(first, faster);
  auto withAV1 = first;
  withAV1.supportsAV1 = true;
  EXPECT_NE(first, withAV1);
}

// The defaults hold finished text, not keys to be translated later. The value made under
// Indonesian keeps its wording after the switch, while a new call returns English.
TEST(DiagnosticPresentation, DefaultsKeepTheLanguageTheyWereMadeIn) {
  test::ClientLanguage language;
  language.store(Json("indonesian"));
  const auto made = ZYLDiagnosticPresentation::defaults();
  language.store(Json("english"));
  EXPECT_EQ(made, ZYLDiagnosticPresentation("Belum diperiksa", "Belum diperiksa", "Tidak ada stream aktif",
                                            "Informasi runtime tidak tersedia", "Tidak ada laporan controller"));
  EXPECT_EQ(ZYLDiagnosticPresentation::defaults(),
            ZYLDiagnosticPresentation("Not checked", "Not checked", "No active stream",
                                      "Runtime information unavailable", "No controller report"));
  // Only the last of the five texts differs, which shows that the comparison reaches the end of
  // the record.
  EXPECT_NE(made, ZYLDiagnosticPresentation("Belum diperiksa", "Belum diperiksa", "Tidak ada stream aktif",
                                            "Informasi runtime tidak tersedia", "Satu controller"));
}

// This record satisfies both conditions of localHost(): the platform text is exactly "android" and
// the local role is player. The tests below start from it and change what they need, so altering
// either value here would upset the first row of the localHost() table.
ZYLLocalTrustRecord androidHost() {
  ZYLLocalTrustRecord record;
  record.id = "phone-7";
  record.key = std::string(64, 'a');
  record.name = "Pixel";
  record.address = "192.168.1.20";
  record.platform = "android";
  record.localRole = ZYLLocalRole::player;
  record.pairID = std::string(32, 'b');
  record.revision = std::string(32, 'c');
  record.inputDevices.touchScreen = true;
  record.availableInputs.touchScreen = true;
  record.availableInputs.gamepad = true;
  record.epoch = "epoch-1";
  return record;
}

ZYLTrustedDevicePresentation row(std::optional<ZYLLocalTrustRecord> record) {
  return ZYLTrustedDevicePresentation("phone-7", "Pixel", "Today", std::move(record));
}

// Leaving the record out must equal passing an absent one. The two records compared at the end of
// this group come from separate calls, so they are equal by content and not by identity.
TEST(TrustedDevicePresentation, TheTrustRecordTakesPartInEquality) {
  EXPECT_EQ(ZYLTrustedDevicePresentation("phone-7", "Pixel", "Today"), row(std::nullopt));
  EXPECT_EQ(ZYLTrustedDevicePresentation("phone-7", "Pixel", "Today").localPeer(), std::nullopt);
  EXPECT_NE(row(androidHost()), row(std::nullopt));
  EXPECT_EQ(row(androidHost()), row(androidHost()));

  // The four variants cover plain fields and the nested input groups. A peer whose gamepad
  // availability changes must make a different row, or a list that redraws on inequality would
  // keep showing the old state.
  auto otherEpoch = androidHost();
  otherEpoch.epoch = "epoch-2";
  auto autoJoining = androidHost();
  autoJoining.autoJoin = true;
  auto withGamepad = androidHost();
  withGamepad.inputDevices.gamepad = true;
  auto lessAvailable = androidHost();
  lessAvailable.availableInputs.gamepad = false;
  for (const auto& changed : {otherEpoch, autoJoining, withGamepad, lessAvailable}) {
    EXPECT_NE(row(androidHost()), row(changed));
  }
}

// The role in the record is the one played on this side, so player means that the other device is
// the host. The platform must match exactly: "Android" and "android " both give no host.
TEST(TrustedDevicePresentation, LocalHostOnlyForAnAndroidHostOfThisPlayer) {
  struct Case {
    const char* platform;
    ZYLLocalRole role;
    bool localHost;
  };
  const Case cases[] = {
      {"android", ZYLLocalRole::player, true},  {"Android", ZYLLocalRole::player, false},
      {" android", ZYLLocalRole::player, false}, {"android ", ZYLLocalRole::player, false},
      {"android", ZYLLocalRole::host, false},   {"linux", ZYLLocalRole::player, false},
  };
  for (const auto& c : cases) {
    auto record = androidHost();
    record.platform = c.platform;
    record.localRole = c.role;
    const auto found = row(record).localHost();
    // A match must return the whole trust record, not just a sign that one exists. The failure
    // label shows the platform alone, so the two rows with "android" look alike in the output.
    EXPECT_EQ(found, c.localHost ? std::optional(record) : std::nullopt) << c.platform;
  }
  EXPECT_EQ(row(std::nullopt).localHost(), std::nullopt);
}

// Absent artwork and artwork of zero bytes are different states and must not compare equal.
// Present artwork is compared byte by byte, so a change in the last byte counts.
TEST(SteamGamePresentation, AbsentArtworkIsNotEmptyArtwork) {
  const auto game = [](std::optional<std::vector<std::uint8_t>> artwork) {
    return ZYLSteamGamePresentation("570", "Dota 2", "Steam", true, std::move(artwork));
  };
  EXPECT_NE(game(std::nullopt), game(std::vector<std::uint8_t>{}));
  EXPECT_EQ(game(std::vector<std::uint8_t>{0x89, 0x50}), game(std::vector<std::uint8_t>{0x89, 0x50}));
  EXPECT_NE(game(std::vector<std::uint8_t>{0x89, 0x50}), game(std::vector<std::uint8_t>{0x89, 0x51}));
  // Both sides lack artwork here, so the flag before it is the one thing that differs.
  EXPECT_NE(game(std::nullopt), ZYLSteamGamePresentation("570", "Dota 2", "Steam", false, std::nullopt));
}

// Id, title and message are the same on both sides. Comparing the id alone would miss a connection
// that goes from connecting to failed.
TEST(ConnectionNotice, KindAloneMakesADifferentNotice) {
  const auto notice = [](ZYLConnectionNoticeKind kind) {
    return ZYLConnectionNotice("notice-1", kind, "Connecting", "Waiting for the host");
  };
  EXPECT_EQ(notice(ZYLConnectionNoticeKind::connecting), notice(ZYLConnectionNoticeKind::connecting));
  EXPECT_NE(notice(ZYLConnectionNoticeKind::connecting), notice(ZYLConnectionNoticeKind::failed));
  // These numbers are fixed on purpose: putting a new kind ahead of either one would shift its
  // value and fail here.
  EXPECT_EQ(static_cast<int>(ZYLConnectionNoticeKind::connecting), 0);
  EXPECT_EQ(static_cast<int>(ZYLConnectionNoticeKind::latency), 5);
}

// Lists are equal when they have the same length and equal rows in the same positions. Swapping
// the two pads or dropping the second makes a different list.
TEST(RowLists, CompareInOrder) {
  const ZYLControllerPresentation first("0x1", "Pad", "Player 1 · Connected");
  const ZYLControllerPresentation second("0x2", "Pad", "Player 2 · Connected");
  const std::vector<ZYLControllerPresentation> list{first, second};
  EXPECT_EQ(list, (std::vector<ZYLControllerPresentation>{first, second}));
  EXPECT_NE(list, (std::vector<ZYLControllerPresentation>{second, first}));
  EXPECT_NE(list, (std::vector<ZYLControllerPresentation>{first}));
}

}  // namespace
}  // namespace zyl::ui
