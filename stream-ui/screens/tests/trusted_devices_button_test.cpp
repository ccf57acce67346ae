/*
 * Shows the trusted devices button on a dark page, once in English and once in Indonesian, and
 * checks its texts, geometry, colour and click before saving a screenshot for each language.
 */
#include "stream-ui/screens/trusted_devices_button.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

class TrustedDevicesButton : public test::LookFixture {};

TEST_F(TrustedDevicesButton, AClickCallsTheActionOnceAndTheButtonFillsTheWidthOnTheCard) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    SCOPED_TRACE(suffix());
    // Declared before the page so that it outlives the button, whose action holds a reference to
    // it.
    int presses = 0;
    auto* button = new ZYLTrustedDevicesButton([&presses] { ++presses; });
    auto page = test::darkPage(button, 16, true);
    const QImage shot = test::showAndGrab(*page, QSize(390, 90));
    EXPECT_EQ(test::findByObjectName(*page, "zyl.trusted-devices"), button);
    EXPECT_EQ(button->titleLabel()->text(), indonesian ? "Perangkat tepercaya" : "Trusted devices");
    EXPECT_EQ(button->accessibleName(), button->titleLabel()->text());
    // The page is 390 wide with 16 on either side, which leaves 358.
    EXPECT_EQ(button->width(), 390 - 2 * 16);
    EXPECT_GE(button->height(), ZYLTrustedDevicesButton::kMinimumHeight);
    EXPECT_LT(button->iconLabel()->x(), button->titleLabel()->x());
    EXPECT_LE(button->iconLabel()->x(), 12) << "content at the leading edge";
    // Samples 20 in from the trailing edge at mid-height, at x 338 of 358, away from the icon and
    // title, so the pixel shows the bare card colour.
    const QPoint inside = button->mapTo(page.get(), QPoint(button->width() - 20, button->height() / 2));
    EXPECT_TRUE(test::near(test::pixelAt(shot, inside), qtColor(ZYLDesign::card)));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "trusted-devices-button" + suffix()));
  }
}

}  // namespace
}  // namespace zyl::ui
