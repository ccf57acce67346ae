// The views on Qt's offscreen platform, in this process: what they show is
// read back with QWidget::grab (the CPU renderer draws there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "platform/main_queue.hpp"
#include "stream-ui/video_display.hpp"
#include "stream-ui/view/pixel_buffer_representable.hpp"
#include "stream-ui/view/sample_buffer_display_view.hpp"
#include "stream-ui/view/video_surface.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::ui {
namespace {

using core::UUID;
using core::ZYLVideoFrame;

// flatFrame stamps this token and kGeneration on its frames, and the displays below begin with the
// same pair; kToken + 1 serves as the close that does not match.
constexpr std::uint64_t kToken = 77;
const UUID kGeneration{{7, 7, 7}};

using test::OffscreenApplication;

// A flat picture of one limited-range BT.709 colour.
ZYLVideoFrame::Ptr flatFrame(int y, int cb, int cr, int width = 64, int height = 48, bool hdr = false,
                             std::uint64_t token = kToken) {
  auto picture = platform::PixelBuffer::create(platform::kPixelFormat420v, width, height);
  // Rows are found by stride, which may be larger than the width when rows are padded.
  for (int row = 0; row < height; ++row) std::memset(picture.plane(0) + row * picture.stride(0), y, width);
  // Chroma has half the rows, rounded up: 48 luma rows take 24, and 5 would take 3.
  for (int row = 0; row < (height + 1) / 2; ++row) {
    std::uint8_t* line = picture.plane(1) + row * picture.stride(1);
    // Cb and Cr alternate in one plane, one pair for two luma columns: a width of 64 gives 32
    // pairs in 64 bytes.
    for (int x = 0; x + 1 < width; x += 2) line[x] = static_cast<std::uint8_t>(cb), line[x + 1] = static_cast<std::uint8_t>(cr);
  }
  return std::make_shared<const ZYLVideoFrame>(picture, 0, hdr, token, kGeneration);
}
// Y = 16 + 219 * 0.2126 = 63, Cb = 128 - 224 * 0.2126 / 1.8556 = 102, and Cr sits at its
// limited-range maximum of 240.
ZYLVideoFrame::Ptr red(int width = 64, int height = 48) { return flatFrame(63, 102, 240, width, height); }
// Y = 16 + 219 * 0.0722 = 32, Cb is at its maximum of 240, and Cr = 128 - 224 * 0.0722 / 1.5748 =
// 118.
ZYLVideoFrame::Ptr blue() { return flatFrame(32, 240, 118); }

// grab paints the widget there and then, without the event loop, so the pixel shows the state left
// by the statement before. The middle is taken from the image's own size, not the widget's.
QColor centre(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The 8-bit YCbCr values are rounded, so the colours come back a little off pure red or blue; 6
// steps a channel allow for that.
bool near(const QColor& colour, int r, int g, int b) {
  return std::abs(colour.red() - r) <= 6 && std::abs(colour.green() - g) <= 6 && std::abs(colour.blue() - b) <= 6;
}

// Widgets need the application object, so it is made before the first test. Frames submitted to a
// display wait in mainQueue until a test calls runPending, which lets a test look at the view
// before and after delivery.
class VideoView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { OffscreenApplication::ensure(); }

  platform::TestMainQueue mainQueue;
};

TEST_F(VideoView, ShowsFramesKeepsThePreviousImageAndClearsToBlack) {
  ZYLSampleBufferDisplayView view;
  view.resize(160, 120);
  EXPECT_EQ(view.renderer(), ZYLSampleBufferDisplayView::Renderer::cpu);
  EXPECT_TRUE(near(centre(view), 0, 0, 0)) << "black before any frame";

  view.display(red(), false);
  EXPECT_TRUE(near(centre(view), 255, 0, 0));

  // A picture no view can draw is not shown; the previous image stays.
  const auto unknown = std::make_shared<const ZYLVideoFrame>(platform::PixelBuffer(), 0, false, kToken, kGeneration);
  view.display(unknown, false);
  EXPECT_TRUE(view.hasImage());
  EXPECT_TRUE(near(centre(view), 255, 0, 0));

  // Null drops the kept image, unlike a frame that cannot be drawn.
  view.display(nullptr, false);
  EXPECT_FALSE(view.hasImage());
  EXPECT_TRUE(near(centre(view), 0, 0, 0));
}

TEST_F(VideoView, StretchPicksTheGravityAndHDRTheExtendedRangeFlag) {
  ZYLSampleBufferDisplayView view;
  view.resize(160, 120);
  // 64x16 fitted into 160x120 scales by 2.5 to 160x40, from y 40 to 80, so y 5 lies in the upper
  // bar.
  view.display(flatFrame(63, 102, 240, 64, 16, true), false);
  EXPECT_EQ(view.videoGravity(), ZYLVideoGravity::resizeAspect);
  EXPECT_TRUE(view.wantsExtendedDynamicRangeContent());
  QImage image = view.grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(80, 5), 0, 0, 0)) << "bars above a wide picture when fitted";

  // Filling scales by 7.5 to 480x120 and crops the sides, so y 5 is now picture. The frame is not
  // HDR, so the flag must fall again.
  view.display(red(64, 16), true);
  EXPECT_EQ(view.videoGravity(), ZYLVideoGravity::resizeAspectFill);
  EXPECT_FALSE(view.wantsExtendedDynamicRangeContent());
  image = view.grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(80, 5), 255, 0, 0)) << "filled and cropped";
}

TEST_F(VideoView, AdapterAttachesOnceShowsTheNewestFrameAtOnceAndDetachesWhenDismantled) {
  const auto display = ZYLVideoDisplay::create();
  display->begin(kToken, kGeneration);
  display->submit(red());
  mainQueue.runPending();  // delivered before any view exists

  const ZYLPixelBufferRepresentable adapter{nullptr, true, display};
  const auto view = adapter.make();
  view->resize(64, 48);
  // The first update attaches the view. The red frame was delivered earlier, so the display has to
  // hand it over now for the view to show it.
  adapter.update(*view);
  EXPECT_TRUE(display->isAttached(view.get()));
  EXPECT_TRUE(view->stretch());
  EXPECT_TRUE(near(centre(*view), 255, 0, 0)) << "the display's newest frame, before any new one";

  display->submit(blue());
  adapter.update(*view);  // already attached: frames come through the display only
  EXPECT_TRUE(near(centre(*view), 255, 0, 0));
  mainQueue.runPending();
  EXPECT_TRUE(near(centre(*view), 0, 0, 255));

  // A token that is not the current one must be refused without touching the view; the call
  // without a token closes whatever is open.
  EXPECT_FALSE(display->close(kToken + 1));
  EXPECT_TRUE(view->hasImage()) << "a close that does not match keeps the image";
  EXPECT_TRUE(display->close());
  EXPECT_FALSE(view->hasImage());

  display->begin(kToken, kGeneration);
  display->submit(red());
  mainQueue.runPending();
  // Dismantling has to clear the view as well as detach it, while the display itself is still
  // open.
  adapter.dismantle(*view);
  EXPECT_FALSE(display->isAttached(view.get()));
  EXPECT_FALSE(view->hasImage());
}

TEST_F(VideoView, AdapterWithoutADisplayShowsItsFrame) {
  const auto view = ZYLPixelBufferRepresentable{}.make();
  view->resize(64, 48);
  ZYLPixelBufferRepresentable{blue(), false, nullptr}.update(*view);
  EXPECT_TRUE(near(centre(*view), 0, 0, 255));
  ZYLPixelBufferRepresentable{nullptr, false, nullptr}.update(*view);
  EXPECT_FALSE(view->hasImage());
}

TEST_F(VideoView, SurfacesSizeTheViewToTheAspectRatio) {
  const auto display = ZYLVideoDisplay::create();
  // Fit: 1920x1080 scales by 1/6 to 320x180, leaving (240 - 180) / 2 = 30 above. Stretched, it
  // scales by 240/1080 to 426.7x240 at x -53.3, rounded to 427 and -53.
  ZYLVideoSurface surface(display, {1920, 1080, platform::kPixelFormat420v, false}, false);
  surface.resize(320, 240);
  surface.show();
  EXPECT_EQ(surface.view().geometry(), QRect(0, 30, 320, 180));
  surface.setStretch(true);
  EXPECT_EQ(surface.view().geometry(), QRect(-53, 0, 427, 240));
  // Still stretched, a square covers 320x240 as 320x320, with (240 - 320) / 2 = -40 on top.
  surface.setFormat({0, 0, platform::kPixelFormat420v, false});  // counts as square
  EXPECT_EQ(surface.view().geometry(), QRect(0, -40, 320, 320));
  EXPECT_TRUE(display->isAttached(&surface.view()));

  ZYLVideoPresentation presentation(red(64, 16), false);
  presentation.resize(320, 240);
  presentation.show();
  EXPECT_EQ(presentation.view().geometry(), QRect(0, 80, 320, 80));
  // Without a frame the shape is square too, but fitted: 240x240 with 40 at each side.
  presentation.setFrame(nullptr);
  EXPECT_EQ(presentation.view().geometry(), QRect(40, 0, 240, 240));
  EXPECT_FALSE(presentation.view().hasImage());
}

}  // namespace
}  // namespace zyl::ui
