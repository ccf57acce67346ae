/*
 * Pins the shared look helpers to exact results: colours, the background gradient, fonts, rounded
 * corners, card painting, the inherited client environment and the spinner. Brushes, fonts and
 * paths are inspected as objects, while painted results are read back from images or from a
 * grabbed window. The last test draws colours and fonts together, checks two pixels and saves the
 * picture under the screenshot folder.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QApplication>
#include <QTest>

#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"

namespace zyl::ui {
namespace {

using test::near;
using test::pixelAt;

class LookTokens : public ::testing::Test {
 protected:
  // Fonts and widgets need a running QApplication, so it is ensured before each test; repeated
  // calls return at once.
  void SetUp() override { test::ensureLookApplication(); }
};

TEST_F(LookTokens, ColoursAreTheExactComponents) {
  EXPECT_EQ(qtColor(ZYLDesign::gold), QColor(255, 187, 0));
  EXPECT_EQ(qtColor(ZYLDesign::ink), QColor(0x11, 0x17, 0x20));
  // Allows one 8-bit step: 0.12 rounded to eight bits is 31/255, about 0.1216.
  EXPECT_NEAR(qtColor(ZYLDesign::ready.withOpacity(0.12)).alphaF(), 0.12, 1.0 / 255);
}

TEST_F(LookTokens, BackgroundBrushRunsFromTopLeftToBottomRight) {
  // The offset origin and unequal sides catch a gradient that ignores the rectangle's position or
  // swaps its axes: the end must be (10 + 100, 20 + 50).
  const QBrush brush = qtGradientBrush(ZYLDesign::background, QRectF(10, 20, 100, 50));
  const auto* gradient = static_cast<const QLinearGradient*>(brush.gradient());
  // gradient() returns null for a brush that holds no gradient, so this has to stop the test
  // before the pointer is used.
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->start(), QPointF(10, 20));
  EXPECT_EQ(gradient->finalStop(), QPointF(110, 70));
  ASSERT_EQ(gradient->stops().size(), 2);
  EXPECT_EQ(gradient->stops().front(), QGradientStop(0, qtColor(ZYLDesign::backgroundStart)));
  EXPECT_EQ(gradient->stops().back(), QGradientStop(1, qtColor(ZYLDesign::backgroundEnd)));
}

TEST_F(LookTokens, FontsUseTheFacesAtPixelSizesOrFallBack) {
  // An unregistered face falls back to the application's family but keeps the requested pixel
  // size. These checks come before the skip, so they run even without the Outfit faces.
  const QFont unknown = qtFont({"Outfit-Missing", 19});
  EXPECT_EQ(unknown.pixelSize(), 19);
  EXPECT_EQ(unknown.family(), QApplication::font().family());
  if (!isClientFaceRegistered("Outfit-Bold")) GTEST_SKIP() << "the Outfit faces are not built (run scripts/install-deps.sh)";
  const struct {
    std::string_view face;
    int weight;
  } cases[] = {{"Outfit-Regular", QFont::Normal}, {"Outfit-Medium", QFont::Medium}, {"Outfit-Bold", QFont::Bold}};
  for (const auto& entry : cases) {
    const QFont font = qtFont({entry.face, 32});
    EXPECT_EQ(font.pixelSize(), 32);
    EXPECT_EQ(font.weight(), entry.weight);
    // QFont only repeats what was asked for; QFontInfo reports the font that was really matched,
    // so a silent substitution fails here.
    EXPECT_TRUE(QFontInfo(font).family().contains("Outfit")) << entry.face;
  }
}

TEST_F(LookTokens, ContinuousCornersStayInsideTheRectAndZeroIsARectangle) {
  const QRectF rect(0, 0, 100, 60);
  EXPECT_EQ(continuousRoundedRect(rect, 0).boundingRect(), rect);
  const auto rounded = continuousRoundedRect(rect, 16);
  EXPECT_EQ(rounded.boundingRect(), rect);
  // Both points lie one pixel below the top edge. The one near the corner falls outside the curve,
  // the one at mid-width inside.
  EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
  EXPECT_TRUE(rounded.contains(QPointF(50, 1)));
  // An oversized radius is clamped to a capsule, never past the edges.
  EXPECT_EQ(continuousRoundedRect(rect, 500).boundingRect(), rect);
}

TEST_F(LookTokens, CardFillsBehindWithoutClippingOrPadding) {
  QImage image(40, 40, QImage::Format_ARGB32);
  // The image starts transparent, so a card colour in the opposite corners can only come from the
  // card's own fill.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter painter(&image);
    zylCard(painter, QRectF(0, 0, 40, 40), 0);
  }
  EXPECT_EQ(image.pixelColor(0, 0), qtColor(ZYLDesign::card));
  EXPECT_EQ(image.pixelColor(39, 39), qtColor(ZYLDesign::card));

  ZYLCardFrame frame(16);
  auto* child = new QWidget(&frame);
  // Covers -5 to 14 on both axes, so it includes (1, 1), which the card's 16-pixel corner leaves
  // out, and stays clear of (50, 30), where the card must show.
  child->setGeometry(-5, -5, 20, 20);  // reaches past the frame's corner
  child->setAutoFillBackground(true);
  QPalette red = child->palette();
  red.setColor(QPalette::Window, Qt::red);
  child->setPalette(red);
  const QImage shot = test::showAndGrab(frame, QSize(100, 60));
  EXPECT_TRUE(near(pixelAt(shot, {1, 1}), Qt::red)) << "the card clipped its child";
  EXPECT_TRUE(near(pixelAt(shot, {50, 30}), qtColor(ZYLDesign::card)));
}

TEST_F(LookTokens, EnvironmentIsFoundUpTheChainAndReappliedBelow) {
  QWidget root;
  auto* middle = new QWidget(&root);
  auto* spinner = new ZYLSpinner(ZYLSpinnerSize::small, Qt::white, middle);
  // With nothing set on any ancestor, the lookup yields the default environment.
  EXPECT_EQ(clientEnvironment(spinner), ZYLClientEnvironment{});
  setClientEnvironment(&root, {ZYLTextSize::accessibility2, true});
  EXPECT_EQ(clientEnvironment(spinner), (ZYLClientEnvironment{ZYLTextSize::accessibility2, true}));
  // The nearest ancestor wins for the spinner, and the root's own value stays as it was.
  setClientEnvironment(middle, {ZYLTextSize::small, false});
  EXPECT_EQ(clientEnvironment(spinner).textSize, ZYLTextSize::small);
  EXPECT_EQ(clientEnvironment(&root).textSize, ZYLTextSize::accessibility2);
}

TEST_F(LookTokens, SpinnerSizesAndStandsStillWhenMotionIsReduced) {
  EXPECT_EQ(ZYLSpinner::sideFor(ZYLSpinnerSize::small), 16);
  EXPECT_EQ(ZYLSpinner::sideFor(ZYLSpinnerSize::large), 37);
  QWidget root;
  // Set before the spinner exists, so it has to find reduced motion by itself when it is first
  // shown.
  setClientEnvironment(&root, {kDefaultTextSize, true});
  auto* spinner = new ZYLSpinner(ZYLSpinnerSize::large, qtColor(ZYLDesign::gold), &root);
  test::showAndGrab(root, QSize(60, 60));
  EXPECT_FALSE(spinner->turning());
  setClientEnvironment(&root, {kDefaultTextSize, false});
  EXPECT_TRUE(spinner->turning());
  // Hiding the parent must stop the animation too, although motion is allowed again by now.
  root.hide();
  EXPECT_FALSE(spinner->turning());
}

TEST_F(LookTokens, SwatchScreenshot) {
  class Swatch : public QWidget {
   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
      const ZYLColor tokens[] = {ZYLDesign::gold,  ZYLDesign::pressed, ZYLDesign::panel, ZYLDesign::card,
                                 ZYLDesign::border, ZYLDesign::ready,  ZYLDesign::mist,  ZYLDesign::ink};
      // The bound has to match the number of tokens above. Tile 7 starts at 20 + 7 * 70 = 510 and
      // ends at 570, within the 600-pixel width.
      for (int index = 0; index < 8; ++index) {
        zylCard(painter, QRectF(20 + index * 70, 20, 60, 60), 0);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(24 + index * 70, 24, 52, 52), 14), qtColor(tokens[index]));
      }
      painter.setPen(Qt::white);
      qreal y = 130;
      for (const auto weight : {ZYLFontWeight::regular, ZYLFontWeight::medium, ZYLFontWeight::bold}) {
        const auto spec = ZYLDesign::font(28, weight);
        painter.setFont(qtFont(spec));
        // The face name is passed with its length, so no terminating zero is relied on.
        painter.drawText(QPointF(20, y), QString::fromUtf8(spec.face.data(), int(spec.face.size())) + "  ZYL Stream 0123");
        y += 40;
      }
    }
  } swatch;
  const QImage shot = test::showAndGrab(swatch, QSize(600, 240));
  EXPECT_TRUE(near(pixelAt(shot, {50, 50}), qtColor(ZYLDesign::gold)));
  // One pixel in from the corner the gradient has already moved a little from its start colour,
  // hence the tolerance.
  EXPECT_TRUE(near(pixelAt(shot, {1, 1}), qtColor(ZYLDesign::backgroundStart), 3));
  EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "tokens"));
}

}  // namespace
}  // namespace zyl::ui
