// The controller backend's status as the worker reports it and as the
// host window shows it, in both languages.
#include <gtest/gtest.h>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/desktop/gamepad_backend_status.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using Status = MacGamepadBackendStatus;

class GamepadStatus : public testing::Test {
 protected:
  test::TempFolder folder;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  ~GamepadStatus() override { HostLocalization::select(HostLanguagePreference::automatic); }
};

TEST_F(GamepadStatus, FromTheWorker) {
  HostLocalization::select(HostLanguagePreference::english);
  using Text = std::optional<std::string>;
  const std::tuple<Text, Text, Status> cases[] = {
      {"ready", "ignored", Status::ready()},
      {"unavailable", "no node", Status::unavailable("no node")},
      {"unavailable", std::nullopt, Status::unavailable("unavailable reason not reported")},
      {"error", "boom", Status::error("boom")},
      {"error", std::nullopt, Status::error("backend failure not reported")},
      {"Ready", "x", Status::error("invalid virtual HID status from engine")},
      {std::nullopt, "x", Status::error("invalid virtual HID status from engine")},
  };
  for (const auto& [kind, message, expected] : cases) {
    EXPECT_EQ(Status::fromIPC(kind, message), expected) << kind.value_or("(none)");
  }
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(Status::fromIPC("error", std::nullopt), Status::error("kegagalan backend tidak dilaporkan"));
}

TEST_F(GamepadStatus, Summaries) {
  struct Case {
    HostLanguagePreference language;
    Status status;
    const char* dashboard;
    const char* settings;
  };
  const auto english = HostLanguagePreference::english;
  const auto indonesian = HostLanguagePreference::indonesian;
  const Case cases[] = {
      {english, Status::ready(), "● ZYL Virtual HID · Auto · Player 1–4", "● Ready · entitlement active"},
      {english, Status::unavailable(std::string(kGamepadEntitlementMissing)), "● Virtual HID entitlement unavailable",
       nullptr},
      {english, Status::unavailable("no /dev/uhid"), "● Virtual HID unavailable · no /dev/uhid", "● Unavailable · no /dev/uhid"},
      {english, Status::error("Engine belum aktif"), "● Virtual HID error · Engine is not active", "● Error · Engine is not active"},
      {english, Status::unavailable("Engine belum aktif"), "● Virtual HID unavailable · Engine is not active", nullptr},
      // The entitlement text only counts for "unavailable".
      {english, Status::error(std::string(kGamepadEntitlementMissing)),
       "● Virtual HID error · entitlement Apple tidak disertakan", nullptr},
      {indonesian, Status::ready(), "● ZYL Virtual HID · Auto · Player 1–4", "● Siap · entitlement aktif"},
      {indonesian, Status::error("Engine belum aktif"), "● Error Virtual HID · Engine belum aktif", "● Error · Engine belum aktif"},
      {indonesian, Status::unavailable("100%"), "● Virtual HID tidak tersedia · 100%", "● Tidak tersedia · 100%"},
  };
  for (const auto& c : cases) {
    HostLocalization::select(c.language);
    EXPECT_EQ(c.status.dashboardSummary(), c.dashboard) << c.dashboard;
    if (c.settings) {
      EXPECT_EQ(c.status.settingsSummary(), c.settings) << c.dashboard;
    }
  }
  // The entitlement rows are the catalog's own.
  HostLocalization::select(english);
  EXPECT_EQ(Status::unavailable(std::string(kGamepadEntitlementMissing)).settingsSummary(),
            Tr("mac_gamepad_settings_entitlement"));
  EXPECT_NE(Tr("mac_gamepad_settings_entitlement"), "mac_gamepad_settings_entitlement");
}

}  // namespace
}  // namespace zyl::host
