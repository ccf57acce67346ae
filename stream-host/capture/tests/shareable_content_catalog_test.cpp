/*
 * Checks how capturable displays, windows and applications turn into the titled, ordered list of
 * stream sources. Four cases pass hand-built values straight to the static functions, so ordering,
 * filtering and sizes can be traced by hand. The last two go through load() and a screen source: a
 * synthetic one that refuses or fails, then an X server with real windows. The small builders at
 * the top keep each case down to the numbers that matter.
 */
#include "stream-host/capture/shareable_content_catalog.hpp"

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"
#include "platform/capture/x11_screen_source.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/tests/domain_error_of.hpp"

namespace zyl::host {
namespace {

using platform::CaptureApplication;
using platform::CaptureDisplay;
using platform::CaptureRect;
using platform::CaptureWindow;
using platform::ShareableContent;

// Passed as the identifier of the host itself; a window owned by this application must not be
// offered.
const std::optional<std::string> kSelf = std::string("zyl-stream");

// The frame has the same size as the pixel count, so these displays have a scale of one and differ
// only in where they start along x.
CaptureDisplay display(std::uint32_t id, double x, int width = 1920, int height = 1080) {
  return {id, width, height, {x, 0, static_cast<double>(width), static_cast<double>(height)}};
}

// The application's name is derived from its identifier, so "b" shows up as "App b" in the
// expected titles. Without an identifier the window has no owner at all.
CaptureWindow window(std::uint32_t id, CaptureRect frame, std::optional<std::string> title,
                     std::optional<std::string> application, bool onScreen = true) {
  CaptureWindow w{id, frame, std::move(title), onScreen, std::nullopt};
  if (application) w.owningApplication = CaptureApplication{*application, "App " + *application, 42};
  return w;
}

std::vector<std::string> titles(const std::vector<StreamSourceDescriptor>& sources) {
  std::vector<std::string> result;
  for (const auto& s : sources) result.push_back(s.title);
  return result;
}

TEST(ShareableContentCatalog, DisplaysMainFirstThenByIdentifier) {
  // Display 7 is passed as the main one and comes first despite having the highest identifier; 3
  // and 5 follow in ascending order. The number in a title is the place in that list, not the
  // identifier: display 3 becomes "Display 2". The title also keeps the real height of 3, while
  // nativeHeight below is rounded down to 2.
  const auto sources = ShareableContentCatalog::displaySources(
      {display(3, 1920, 2560, 1440), display(7, 0), display(5, 4480, 1280, 3)}, 7, StreamSourceMode::region);
  EXPECT_EQ(titles(sources),
            (std::vector<std::string>{"Desktop utama · 1920×1080", "Display 2 · 2560×1440", "Display 3 · 1280×3"}));
  EXPECT_EQ(sources[0].displayID, 7u);
  EXPECT_EQ(sources[0].mode, StreamSourceMode::region);
  EXPECT_EQ(sources[2].nativeHeight, 2);  // made even, at least 2
  EXPECT_EQ(sources[1].nativeWidth, 2560);
}

TEST(ShareableContentCatalog, BestDisplayIsTheLargestOverlapFirstOnATie) {
  const std::vector<CaptureDisplay> displays = {display(1, 0), display(2, 1920)};
  // The window covers x from 1720 to 2120 and the displays meet at 1920, so each holds 200 points
  // of it and the earlier one wins. Starting at 1721 leaves 199 against 201, which tips it to
  // display 2.
  EXPECT_EQ(ShareableContentCatalog::bestDisplay({1720, 100, 400, 300}, displays).displayID, 1u);  // half and half
  EXPECT_EQ(ShareableContentCatalog::bestDisplay({1721, 100, 400, 300}, displays).displayID, 2u);  // a little more on 2
  // A window outside every display still gets one, the first in the list, instead of an error.
  EXPECT_EQ(ShareableContentCatalog::bestDisplay({5000, 5000, 10, 10}, displays).displayID, 1u);   // on neither
}

TEST(ShareableContentCatalog, OnlyVisibleTitledForeignWindowsOfSomeSizeAreOffered) {
  ShareableContent content;
  content.displays = {display(1, 0)};
  // Windows 1 to 6 each break a single rule, so a rule that stops working lets exactly its own
  // window through. Widths of 119 and 120 and heights of 79 and 80 sit on either side of the size
  // limits. A title of nothing but white space counts as no title, whereas a missing owner is no
  // reason to drop a window.
  content.windows = {
      window(1, {0, 0, 119, 500}, "Narrow", "a"),
      window(2, {0, 0, 500, 79}, "Flat", "a"),
      window(3, {0, 0, 500, 500}, "Hidden", "a", false),
      window(4, {0, 0, 500, 500}, "Mine", "zyl-stream"),
      window(5, {0, 0, 500, 500}, " \n\t", "a"),
      window(6, {0, 0, 500, 500}, std::nullopt, "a"),
      window(7, {0, 0, 120, 80}, "Just big enough", "a"),
      window(8, {0, 0, 500, 500}, "Ownerless", std::nullopt),
  };
  std::vector<std::uint32_t> ids;
  for (const auto& w : ShareableContentCatalog::eligibleWindows(content, kSelf)) ids.push_back(w.windowID);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{7, 8}));
}

TEST(ShareableContentCatalog, WindowsAndApplicationsByTitle) {
  ShareableContent content;
  // Display 2 has twice as many pixels as points.
  content.displays = {display(1, 0), {2, 3840, 2160, {1920, 0, 1920, 1080}}};
  // Window 10 stands first on purpose: it begins at x 2000, on display 2, yet sorts last by title.
  // The application check below relies on that difference.
  content.windows = {
      window(10, {2000, 0, 501, 301}, "zeta", "b"),
      window(11, {0, 0, 800, 600}, "Alpha", "b"),
      window(12, {100, 0, 640, 480}, "Beta", "b"),
      window(13, {0, 0, 300, 300}, "Doc", "a"),
      window(14, {0, 0, 300, 300}, "Loose", std::nullopt),
  };
  const auto windows = ShareableContentCatalog::windowSources(content, StreamSourceMode::presenter, kSelf);
  // A window without an owner gets "Aplikasi" in place of the application's name. Sorting works on
  // the whole title, so windows of one application stay together.
  EXPECT_EQ(titles(windows), (std::vector<std::string>{"Aplikasi · Loose", "App a · Doc", "App b · Alpha",
                                                       "App b · Beta", "App b · zeta"}));
  const auto& zeta = windows.back();
  EXPECT_EQ(zeta.mode, StreamSourceMode::presenter);
  EXPECT_EQ(zeta.displayID, 2u);
  EXPECT_EQ(zeta.windowID, 10u);
  EXPECT_EQ(zeta.applicationBundleID, "b");
  // 3840 pixels over 1920 points: twice the frame, truncated, even.
  EXPECT_EQ(zeta.nativeWidth, 1002);
  EXPECT_EQ(zeta.nativeHeight, 602);

  // One entry per application, on the display of its first window.
  const auto applications = ShareableContentCatalog::applicationSources(content, kSelf);
  // Five windows shrink to two entries, and the ownerless one adds none. The assertion stops the
  // case here if the list is wrong, because the lines below index into it.
  ASSERT_EQ(titles(applications), (std::vector<std::string>{"App a", "App b"}));
  // First means first in the content, not by title: window 10 puts "b" on display 2, although
  // "Alpha" and "Beta" lie on display 1.
  EXPECT_EQ(applications[1].displayID, 2u);
  // An application takes the full pixel width of its display, not the size of a window.
  EXPECT_EQ(applications[1].nativeWidth, 3840);
  EXPECT_EQ(applications[1].applicationBundleID, "b");
  EXPECT_EQ(applications[1].mode, StreamSourceMode::application);
}

TEST(ShareableContentCatalog, LoadingFailsWithoutPermissionOrDisplays) {
  auto source = std::make_shared<platform::SyntheticScreenSource>();
  source->setPermitted(false);
  // The synthetic source is refused and has no displays either. Code 2 instead of 1 shows that
  // permission is judged before the display list.
  const auto refused = test::domainErrorOf([&] { ShareableContentCatalog::load(StreamSourceMode::display, *source, kSelf); });
  EXPECT_EQ(refused.domain, "ZYLShareableContent");
  EXPECT_EQ(refused.code, 2);
  // Compared through Tr because the text depends on the current language.
  EXPECT_EQ(refused.description, Tr("mac_open_screen_recording"));

  source->setPermitted(true);
  EXPECT_EQ(test::domainErrorOf([&] { ShareableContentCatalog::load(StreamSourceMode::display, *source, kSelf); }),
            (platform::DomainError{"ZYLShareableContent", 1, "Tidak ada display aktif"}));
  // An error raised by the source keeps its own domain, code and text, and comes ahead of the
  // complaint about missing displays.
  source->failContent({"X", 9, "listing failed"});
  EXPECT_EQ(test::domainErrorOf([&] { ShareableContentCatalog::load(StreamSourceMode::display, *source, kSelf); }),
            (platform::DomainError{"X", 9, "listing failed"}));
}

// Real windows on the X server: three of one application, and three that
// are not offered.
TEST(ShareableContentCatalog, ListsRealWindowsOfAnXServer) {
  // Declared before the screen source and therefore destroyed after it, so the source never
  // outlives the test display.
  test::XvfbTestDisplay x;
  x.window(10, 10, 400, 300, 0x336699, "First page", "zylwriter");
  x.window(20, 20, 400, 300, 0x336699, "Second page", "zylwriter");
  x.window(30, 30, 400, 300, 0x336699, "Third page", "zylwriter");
  // One pixel below the minimum width; the next two fail for being hidden and for a blank title.
  x.window(40, 40, 119, 300, 0x336699, "Too narrow", "zylnarrow");
  x.window(50, 50, 400, 300, 0x336699, "Not shown", "zylhidden", false);
  x.window(60, 60, 400, 300, 0x336699, "   ", "zylblank");
  const auto source = platform::makeX11ScreenSource(std::make_shared<platform::SyntheticAudioSystem>());

  const auto windows = ShareableContentCatalog::load(StreamSourceMode::window, *source, kSelf);
  // The owner's name appears with a capital letter although the windows were created with
  // "zylwriter".
  EXPECT_EQ(titles(windows), (std::vector<std::string>{"Zylwriter · First page", "Zylwriter · Second page",
                                                       "Zylwriter · Third page"}));
  EXPECT_EQ(windows[0].nativeWidth, 400);
  const auto applications = ShareableContentCatalog::load(StreamSourceMode::application, *source, kSelf);
  EXPECT_EQ(titles(applications), (std::vector<std::string>{"Zylwriter"}));
  const auto displays = ShareableContentCatalog::load(StreamSourceMode::display, *source, kSelf);
  EXPECT_EQ(titles(displays), (std::vector<std::string>{"Desktop utama · 1280×720"}));
}

}  // namespace
}  // namespace zyl::host
