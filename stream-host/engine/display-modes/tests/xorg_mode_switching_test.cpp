// Real mode switches on the Xorg with the dummy driver that the ctest
// fixture starts: the RandR service's modes and switch, and the
// coordinator's switch and way back seen by a client of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/display/display_service.hpp"
#include "stream-host/engine/display-modes/display_mode_coordinator.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::host {
namespace {

// The process's own Xorg with the dummy driver, kept until the process ends.
std::string xorgDisplay() {
  // Function statics are set up on the first call, so all tests in the process share one server.
  // The folder comes first because statics are destroyed in reverse order: it must outlive the
  // server that logs into it.
  static const zyl::test::TempFolder logs;
  static const auto server = zyl::test::XvfbServer::startXorg(ZYL_TEST_XORG_CONFIG, (logs.path() / "Xorg.log").string());
  // An empty name stands for a failed start, which SetUp turns into a test failure.
  return server ? server->display() : std::string();
}

struct Size {
  unsigned width = 0;
  unsigned height = 0;
  friend bool operator==(const Size&, const Size&) = default;
  // Lets gtest print a size readably when a comparison fails.
  friend std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << "x" << size.height;
  }
};

// The test's own view of the server, through plain RandR calls.
class RandrClient {
 public:
  // XOpenDisplay gives null when it cannot connect, so open() has to be checked before the methods
  // that hand the connection to Xlib.
  explicit RandrClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
  ~RandrClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }
  ::Display* get() const { return display_; }
  ::Window root() const { return DefaultRootWindow(display_); }

  RROutput output() const { return XRRGetOutputPrimary(display_, root()); }

  // The size of the mode the output's CRTC shows.
  Size crtcSize() const {
    // The path goes from the screen resources to the output and from there to its CRTC. The
    // Current variant returns what the server already knows, without probing the outputs again.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root());
    XRROutputInfo* output = XRRGetOutputInfo(display_, resources, this->output());
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, output->crtc);
    // Copied out before the structures are freed below, since crtc points into memory that Xlib
    // allocated.
    const Size size{crtc->width, crtc->height};
    XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    return size;
  }

  Size screenSize() const {
    ::Window rootWindow = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // Asks the server for the root window's size, because the size Xlib caches for the connection
    // does not follow a resize by itself. The screen can be larger than the mode shown, hence two
    // separate size methods.
    XGetGeometry(display_, root(), &rootWindow, &x, &y, &width, &height, &border, &depth);
    return {width, height};
  }

 private:
  ::Display* display_;
};

std::optional<platform::DisplayMode> find(const std::vector<platform::DisplayMode>& modes, std::uint32_t width,
                                          std::uint32_t height) {
  // The rate is ignored: when a size is offered at several rates, the first one listed is
  // returned.
  for (const auto& mode : modes) {
    if (mode.width == width && mode.height == height) return mode;
  }
  return std::nullopt;
}

// Tests act through the service and look through the client, a separate connection, so a result
// does not rest on the service's own account of it.
class XorgDummyModes : public testing::Test {
 protected:
  void SetUp() override {
    name = xorgDisplay();
    ASSERT_FALSE(name.empty()) << "the test's Xorg with the dummy driver did not start";
    client = std::make_unique<RandrClient>(name);
    ASSERT_TRUE(client->open());
    service = platform::xrandrDisplayService(name);
    const auto main = service->mainDisplay();
    ASSERT_TRUE(main);
    display = *main;
    ASSERT_EQ(client->crtcSize(), (Size{1920, 1080})) << "another test left the server changed";
  }

  // A test after this one in the same process finds the server as it started.
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so either pointer may still be
    // null.
    if (!service || !client) return;
    const auto modes = service->modes(display);
    if (!modes) return;
    // The mode goes first because the screen may not be made smaller than what a CRTC shows. The
    // last two sizes passed to XRRSetScreenSize are in millimetres.
    if (const auto full = find(*modes, 1920, 1080)) service->setMode(display, full->id);
    XRRSetScreenSize(client->get(), client->root(), 1920, 1080, 508, 286);
    // Xlib buffers requests; this waits until the server has handled them, before the next test
    // looks.
    XSync(client->get(), False);
  }

  std::string name;
  std::unique_ptr<RandrClient> client;
  std::shared_ptr<platform::DisplayService> service;
  std::uint32_t display = 0;
};

TEST_F(XorgDummyModes, ListsTheOutputsModesWithTheirRates) {
  const auto modes = service->modes(display);
  ASSERT_TRUE(modes);
  ASSERT_GT(modes->size(), 2u);
  const auto& preferred = modes->front();  // the server lists the preferred mode first
  EXPECT_EQ((Size{preferred.width, preferred.height}), (Size{1920, 1080}));
  EXPECT_NEAR(preferred.refreshRate, 60.0, 1e-9);  // 148.5 MHz / (2200 × 1125)
  EXPECT_TRUE(preferred.usableForDesktop);
  EXPECT_EQ(service->display(display)->mode, preferred);
  const auto small = find(*modes, 1280, 720);
  ASSERT_TRUE(small);
  // An id that names no output yields an empty optional, not an empty list.
  EXPECT_FALSE(service->modes(display + 100'000));
}

TEST_F(XorgDummyModes, AnInterlacedModeIsNotForTheDesktop) {
  XRRModeInfo info{};
  std::string modeName = "zyl-1920x1080i";
  info.width = 1920;
  info.height = 1080;
  info.dotClock = 74'250'000;
  info.hSyncStart = 2008;
  info.hSyncEnd = 2052;
  info.hTotal = 2200;
  info.vSyncStart = 1084;
  info.vSyncEnd = 1094;
  info.vTotal = 1125;
  // info only points at the name, so modeName has to stay alive until the mode is created.
  info.name = modeName.data();
  info.nameLength = static_cast<unsigned>(modeName.size());
  info.modeFlags = RR_Interlace;
  const RRMode created = XRRCreateMode(client->get(), client->root(), &info);
  XRRAddOutputMode(client->get(), client->output(), created);
  // The service must not ask for the modes before the server has processed the new one, hence the
  // sync.
  XSync(client->get(), False);

  const auto modes = service->modes(display);
  // Cleaned up before the assertions, since a failing ASSERT would return and leave the mode on
  // the shared server. It is taken off the output first because the server refuses to destroy a
  // mode in use.
  XRRDeleteOutputMode(client->get(), client->output(), created);
  XRRDestroyMode(client->get(), created);
  XSync(client->get(), False);

  ASSERT_TRUE(modes);
  const auto interlaced = std::find_if(modes->begin(), modes->end(),
                                       [&](const platform::DisplayMode& mode) { return mode.id == created; });
  ASSERT_NE(interlaced, modes->end());
  EXPECT_FALSE(interlaced->usableForDesktop);
  // 74,250,000 / (2200 × 1125) = 30, so the rate counts whole frames, not the two fields that make
  // up each.
  EXPECT_NEAR(interlaced->refreshRate, 30.0, 1e-9);
}

TEST_F(XorgDummyModes, TheCoordinatorSwitchesAndRestores) {
  DisplayModeCoordinator coordinator(service);
  StreamProfile profile;
  profile.width = 1280;
  profile.height = 720;
  profile.fps = 60;
  profile.source.mode = StreamSourceMode::display;
  profile.source.displayID = display;
  profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::matchStreamFPS;
  profile.restoreDisplayAfterStreaming = true;

  coordinator.apply(profile);
  EXPECT_EQ(client->crtcSize(), (Size{1280, 720}));
  EXPECT_EQ(service->display(display)->bounds.width, 1280);
  // Unforced, so the way back depends on the restore flag the profile set.
  coordinator.finish(false);
  EXPECT_EQ(client->crtcSize(), (Size{1920, 1080}));
}

TEST_F(XorgDummyModes, TheScreenGrowsForALargerMode) {
  const auto modes = service->modes(display);
  ASSERT_TRUE(modes);
  const auto small = find(*modes, 1280, 720);
  const auto full = find(*modes, 1920, 1080);
  ASSERT_TRUE(small && full);
  ASSERT_EQ(service->setMode(display, small->id), platform::DisplayService::kModeSwitched);
  EXPECT_EQ(client->screenSize(), (Size{1920, 1080})) << "a smaller mode leaves the screen alone";
  // Shrinks the screen to the small mode, so that the next switch has to enlarge it. Without this
  // the screen would still be 1920×1080 and the growth would go untested.
  XRRSetScreenSize(client->get(), client->root(), 1280, 720, 339, 191);
  XSync(client->get(), False);
  ASSERT_EQ(client->screenSize(), (Size{1280, 720}));

  // A CRTC must fit inside the screen, so this succeeds only if the screen has grown before the
  // mode is set.
  EXPECT_EQ(service->setMode(display, full->id), platform::DisplayService::kModeSwitched);
  EXPECT_EQ(client->screenSize(), (Size{1920, 1080}));
  EXPECT_EQ(client->crtcSize(), (Size{1920, 1080}));
}

TEST_F(XorgDummyModes, AModeTheOutputDoesNotOfferIsRefused) {
  const auto modes = service->modes(display);
  ASSERT_TRUE(modes);
  // Counts up from 1 to the first id missing from the output's list.
  std::uint32_t unknown = 1;
  while (std::any_of(modes->begin(), modes->end(), [&](const auto& mode) { return mode.id == unknown; })) ++unknown;
  EXPECT_EQ(service->setMode(display, unknown), platform::DisplayService::kModeSwitchFailed);
  // The reverse case: a mode id that exists, asked of an output that does not.
  EXPECT_EQ(service->setMode(display + 100'000, modes->front().id), platform::DisplayService::kModeSwitchFailed);
  // Neither refusal may have touched the mode being shown.
  EXPECT_EQ(client->crtcSize(), (Size{1920, 1080}));
}

}  // namespace
}  // namespace zyl::host
