/*
 * Checks the camera settings page and its trusted computers page as data built from a draft,
 * capabilities, a session status and a device list. The fixture's screen() wires these to two
 * callbacks that only record, so pressing stop or removing a computer shows up in stops and
 * revoked. Tests change the fixture's members first and then call screen() again for a page that
 * reflects them. Edits made through the page's controls land in the counted draft and are compared
 * with its starting value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/camera_settings.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/draft_changes.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;
using test::findItem;
using test::findSection;

class CameraSettings : public ::testing::Test {
 protected:
  void SetUp() override { language(false); }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }

  // Gives the screen a stop callback that counts and a revoke callback that notes the device id.
  // Neither changes status_ or devices_, so a test has to do that itself to see the page after a
  // stop or a removal.
  ZYLCameraSettings screen() {
    return {draft_.binding(), capabilities_, status_, devices_, [this] { ++stops; },
            [this](const ZYLTrustedDevicePresentation& device) { revoked.push_back(device.id()); }};
  }

  test::ClientLanguage language_;
  test::Counted<Draft> draft_;
  ZYLMobileCapabilities capabilities_ = test::fullCapabilities();
  std::string status_ = "Disconnected";
  std::vector<ZYLTrustedDevicePresentation> devices_;
  int stops = 0;
  std::vector<std::string> revoked;
};

TEST_F(CameraSettings, WithoutACameraOnlyTheReasonShows) {
  struct Row {
    std::string reason;
    bool indonesian;
    std::string shown;
  };
  // The first reason has an Indonesian translation; the last has none and is shown as given, even
  // under a translated title.
  const Row rows[] = {
      {"Not available on this device", false, "Not available on this device"},
      {"Not available on this device", true, "Tidak tersedia pada perangkat ini"},
      {"No camera found", true, "No camera found"},
  };
  capabilities_.supportsCamera = false;
  for (const auto& row : rows) {
    language(row.indonesian);
    capabilities_.unavailableReason = row.reason;
    const auto page = screen().page();
    // The whole page is one empty state, with no capture or session section beside it. std::get
    // would throw if the block were of another kind.
    ASSERT_EQ(page.blocks.size(), 1u);
    const auto& empty = std::get<EmptyState>(page.blocks[0]);
    EXPECT_EQ(empty.symbol, "camera.fill");
    EXPECT_EQ(empty.title, row.indonesian ? "Kamera tidak tersedia" : "Camera unavailable");
    EXPECT_EQ(empty.message, row.shown);
  }
  // Building the unavailable page, once per row, leaves the stored camera settings alone.
  EXPECT_EQ(draft_.writes, 0);
}

TEST_F(CameraSettings, TheCaptureChoicesAreFixedAndTheFrameRateOnlyShown) {
  const auto page = screen().page();
  EXPECT_EQ(page.title, "Camera");
  EXPECT_EQ(findItem<Picker>(page, "cameraLens")->choices.labels,
            (std::vector<std::string>{"Front camera", "Back camera"}));
  EXPECT_EQ(findItem<Picker>(page, "cameraResolution")->choices.labels,
            (std::vector<std::string>{"1280 \u00d7 720", "1920 \u00d7 1080"}));
  EXPECT_EQ(findItem<Picker>(page, "cameraRotation")->choices.labels,
            (std::vector<std::string>{"0\u00b0", "90\u00b0", "180\u00b0", "270\u00b0"}));
  const auto* rate = findItem<Picker>(page, "cameraFramesPerSecond");
  EXPECT_EQ(rate->choices.labels, (std::vector<std::string>{"30 FPS"}));
  // The only frame rate is listed but disabled, so the picker works as a display: choose(0) below
  // refuses and returns false.
  EXPECT_EQ(rate->choices.enabled, (std::vector<bool>{false}));
  EXPECT_EQ(rate->note, "Unavailable for the selected camera and resolution");
  EXPECT_FALSE(rate->choices.choose(0));
  // The page built above keeps its English texts, so the translated profile labels need a new
  // screen.
  language(true);
  EXPECT_EQ(findItem<Picker>(screen().page(), "cameraProfile")->choices.labels,
            (std::vector<std::string>{"Latensi rendah", "Seimbang", "Kualitas"}));
}

TEST_F(CameraSettings, TheBitrateSliderShowsOnlyWhileManual) {
  // A default draft has automatic bitrate on, so the list ends with that switch and has no slider.
  const std::vector<std::string> automatic{"cameraLens", "-", "cameraResolution", "-", "cameraFramesPerSecond", "-",
                                           "cameraRotation", "-", "cameraProfile", "-", "automaticCameraBitrate"};
  EXPECT_EQ(test::itemIds(*findSection(screen().page(), "capture")), automatic);
  draft_.value.automaticCameraBitrate = false;
  auto manual = automatic;
  // Turning automatic off appends a divider and the slider, which takes the list from eleven
  // entries to thirteen.
  manual.insert(manual.end(), {"-", "cameraBitrateMbps"});
  // Fractions are cut off, not rounded: 12.7 reads "12 Mbps". 50 is also the upper end of the
  // slider's range.
  const std::pair<double, const char*> rows[] = {{8.0, "8 Mbps"}, {12.7, "12 Mbps"}, {50, "50 Mbps"}};
  for (const auto& [megabits, text] : rows) {
    draft_.value.cameraBitrateMbps = megabits;
    const auto page = screen().page();
    EXPECT_EQ(test::itemIds(*findSection(page, "capture")), manual);
    const auto* slider = findItem<Slider>(page, "cameraBitrateMbps");
    EXPECT_EQ(slider->valueText, text);
    EXPECT_EQ(slider->range.lower, 1);
    EXPECT_EQ(slider->range.upper, 50);
  }
}

// The status is compared as a whole and with case, so "streaming" does not count as a running
// session. The row's note still shows the status text as it came.
TEST_F(CameraSettings, OnlyExactlyStreamingIsASessionToStop) {
  struct Row {
    std::string status;
    bool running;
  };
  const Row rows[] = {{"Streaming", true}, {"streaming", false}, {"Disconnected", false}, {"", false}};
  for (const auto& row : rows) {
    status_ = row.status;
    const auto page = screen().page();
    const auto* status = findItem<RowLabel>(page, "status");
    EXPECT_EQ(status->symbol, row.running ? "video.fill" : "video.slash") << row.status;
    EXPECT_EQ(status->note, row.status);
    const auto* stop = findItem<RowLabel>(page, "stop");
    EXPECT_EQ(stop->enabled, row.running) << row.status;
    // The two arms need a common type, so the text is wrapped in an optional that std::nullopt can
    // convert to.
    EXPECT_EQ(stop->note, row.running ? std::nullopt : std::optional<std::string>("No active camera session"));
    // Of the four rows only "Streaming" enables the button, so the count after the loop must be
    // exactly 1.
    if (stop->enabled) stop->action();
  }
  EXPECT_EQ(stops, 1);
}

TEST_F(CameraSettings, TheSessionRowsAndTheTrustedComputersPage) {
  // The first value of each device is the id that the revoke callback records; the other two
  // become the row's title and note.
  devices_ = {{"a", "Desk", "today"}, {"b", "Laptop", "yesterday"}};
  const auto page = screen().page();
  EXPECT_EQ(test::itemIds(*findSection(page, "session")),
            (std::vector<std::string>{"status", "-", "consent", "-", "trustedComputers", "-", "stop"}));
  // The note is the number of trusted computers as text.
  EXPECT_EQ(findItem<NavigationRow>(page, "trustedComputers")->note, "2");
  EXPECT_EQ(findItem<RowLabel>(page, "consent")->note,
            "Linux permission and an explicit start action are required before capture.");

  const auto list = screen().trustedComputersPage();
  EXPECT_EQ(list.title, "Trusted computers");
  const auto& section = std::get<Section>(list.blocks.at(0));
  // Rows are numbered by position and not by device id: "recipient/1" is the second entry, the one
  // with id "b".
  EXPECT_EQ(test::itemIds(section), (std::vector<std::string>{"recipient/0", "-", "recipient/1"}));
  const auto* second = findItem<RowLabel>(list, "recipient/1");
  EXPECT_EQ(second->title, "Laptop");
  EXPECT_EQ(second->note, "yesterday");
  EXPECT_EQ(second->trailing, "trash");
  EXPECT_TRUE(second->destructive);
  // Pressing the row calls the revoke callback directly with that row's device.
  second->action();
  EXPECT_EQ(revoked, (std::vector<std::string>{"b"}));

  // With no devices the session row still shows "0", and the list page turns into an empty state.
  devices_.clear();
  language(true);
  EXPECT_EQ(findItem<NavigationRow>(screen().page(), "trustedComputers")->note, "0");
  const auto empty = screen().trustedComputersPage();
  EXPECT_EQ(std::get<EmptyState>(empty.blocks.at(0)).title, "Tidak ada penerima kamera");
}

TEST_F(CameraSettings, EachControlWritesOnlyItsOwnField) {
  // The bitrate slider exists only in manual mode, and the edit that switches automatic on needs a
  // starting value of false to count as a change.
  draft_.value.automaticCameraBitrate = false;
  const Draft start = draft_.value;
  struct Edit {
    const char* id;
    // Takes the page as a parameter, so the controls it finds belong to a page that the loop keeps
    // alive during the edit.
    std::function<void(const ZYLSettingsPageModel&)> act;
    std::vector<std::string> keys;
  };
  // Every value has to differ from the starting draft to be reported as changed. Rotation index 3
  // is 270 degrees, and a bitrate of 20 lies inside the slider's range of 1 to 50.
  const std::vector<Edit> edits{
      {"lens", [](const auto& p) { findItem<Picker>(p, "cameraLens")->choices.choose(0); }, {"cameraLens"}},
      {"resolution", [](const auto& p) { findItem<Picker>(p, "cameraResolution")->choices.choose(1); },
       {"cameraResolution"}},
      {"rotation", [](const auto& p) { findItem<Picker>(p, "cameraRotation")->choices.choose(3); }, {"cameraRotation"}},
      {"profile", [](const auto& p) { findItem<Picker>(p, "cameraProfile")->choices.choose(2); }, {"cameraProfile"}},
      {"automatic", [](const auto& p) { findItem<Toggle>(p, "automaticCameraBitrate")->value.set(true); },
       {"automaticCameraBitrate"}},
      {"bitrate", [](const auto& p) { findItem<Slider>(p, "cameraBitrateMbps")->value.set(20); },
       {"cameraBitrateMbps"}},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.id);
    // Resets the value and the count separately. Assigning an empty draft would bring automatic
    // bitrate back and remove the slider that the last edit needs.
    draft_.value = start;
    draft_.writes = 0;
    const auto page = screen().page();
    edit.act(page);
    EXPECT_EQ(draft_.writes, 1);
    EXPECT_EQ(test::changedKeys(start, draft_.value), edit.keys);
  }
}

}  // namespace
}  // namespace zyl::ui
