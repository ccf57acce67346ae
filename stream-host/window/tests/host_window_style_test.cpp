#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {

void PrintTo(const Rgb& rgb, std::ostream* out) {
  *out << int(rgb.red) << "," << int(rgb.green) << "," << int(rgb.blue);
}

namespace {

class HostWindowStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
  }
  void TearDown() override { apply(HostAppearancePreference::light); }
};

Rgb sample(const QImage& image, int x, int y) {
  const QColor color = image.pixelColor(x, y);
  return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
          static_cast<std::uint8_t>(color.blue())};
}

TEST_F(HostWindowStyleTest, BackgroundsAndCardsTakeTheColoursOfThePalette) {
  struct Case {
    HostAppearancePreference appearance;
    bool dark;
    Rgb background, card, border;
  };
  const std::vector<Case> cases = {
      {HostAppearancePreference::light, false, {242, 244, 246}, {255, 255, 255}, {214, 221, 229}},
      {HostAppearancePreference::dark, true, {2, 18, 41}, {27, 39, 58}, {71, 83, 105}},
  };
  for (const auto& c : cases) {
    apply(c.appearance);
    ZYLBackgroundView background;
    background.resize(300, 200);
    auto* card = new ZYLCardView(&background);
    card->setGeometry(40, 40, 200, 100);
    background.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&background));
    EXPECT_EQ(ZYLStyle::isDark(background), c.dark);

    const QImage image = background.grab().toImage();
    test::saveScreenshot(image, std::string("card-") + (c.dark ? "dark" : "light"));
    EXPECT_EQ(sample(image, 5, 5), c.background);
    EXPECT_EQ(sample(image, 140, 90), c.card);
    EXPECT_EQ(sample(image, 140, 40), c.border);
    EXPECT_EQ(sample(image, 40, 90), c.border);
  }
}

TEST_F(HostWindowStyleTest, ChoosingAnAppearanceStoresItAppliesItAndSaysSo) {
  apply(HostAppearancePreference::dark);
  HostWindowController controller(std::make_shared<test::ScriptedHostService>(), true);
  auto& popup = *controller.appearancePopup;
  ASSERT_EQ(popup.count(), 3);

  // Changes from code are not the user's choice.
  popup.setCurrentIndex(1);
  EXPECT_FALSE(platform::UserDefaults::standard().string(kAppearanceDefaultsKey).has_value());

  emit popup.activated(1);
  EXPECT_EQ(platform::UserDefaults::standard().string(kAppearanceDefaultsKey), "light");
  EXPECT_EQ(controller.statusLabel->text(), "Appearance Light applied");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ZYLStyle::isDark(*controller.window()); }));
  ASSERT_TRUE(controller.localizedStatus.has_value());
  EXPECT_EQ(controller.localizedStatus->key, "mac_status_appearance_applied");

  popup.setCurrentIndex(2);
  emit popup.activated(2);
  EXPECT_EQ(platform::UserDefaults::standard().string(kAppearanceDefaultsKey), "dark");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ZYLStyle::isDark(*controller.window()); }));
  platform::UserDefaults::standard().remove(kAppearanceDefaultsKey);
}

TEST_F(HostWindowStyleTest, TheMainWindowAsAPersonSeesIt) {
  struct Case {
    HostAppearancePreference appearance;
    Rgb background, card;
  };
  const std::vector<Case> cases = {
      {HostAppearancePreference::light, {242, 244, 246}, {255, 255, 255}},
      {HostAppearancePreference::dark, {2, 18, 41}, {27, 39, 58}},
  };
  for (const auto& c : cases) {
    apply(c.appearance);
    const bool dark = c.appearance == HostAppearancePreference::dark;
    HostWindowController controller(std::make_shared<test::ScriptedHostService>(), true);
    auto* window = controller.window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);
    const QImage image = window->grab().toImage();
    test::saveScreenshot(image, std::string("host-main-window-") + (dark ? "dark" : "light"));
    EXPECT_EQ(image.size(), QSize(1000, 760));
    EXPECT_EQ(sample(image, 500, 700), c.background);
    EXPECT_TRUE(controller.statusLabel->isVisible());
    EXPECT_EQ(controller.statusLabel->text(), "Preparing ZYL Engine…");
    const auto status = controller.statusLabel->mapTo(window, QPoint(0, 0));
    EXPECT_EQ(sample(image, status.x() + controller.statusLabel->width() - 2, status.y() + 1), c.card);
    window->hide();
  }
}

TEST_F(HostWindowStyleTest, TheTypefaceFacesFollowTheWeight) {
  ZYLStyle::registerFonts();
  for (const auto face : kTypefaceFaces) {
    ASSERT_FALSE(ZYLStyle::registeredFamily(face).isEmpty()) << postScriptName(face);
  }
  struct Case {
    int weight;
    int drawn;
  };
  const std::vector<Case> cases = {{QFont::Normal, 400},   {QFont::Medium - 1, 400}, {QFont::Medium, 500},
                                   {QFont::DemiBold, 600}, {QFont::Bold, 700},       {QFont::Black, 700}};
  for (const auto& c : cases) {
    const auto font = ZYLStyle::font(13, c.weight);
    EXPECT_EQ(QFontInfo(font).family(), ZYLStyle::registeredFamily(TypefaceFace::regular)) << c.weight;
    EXPECT_EQ(font.weight(), c.drawn) << c.weight;
    EXPECT_EQ(font.pixelSize(), 13);
  }
}

TEST(HostWindowStyleFallback, WithoutTheTypefaceTheSystemFontOfTheWeightIsUsed) {
  test::testApplication();
  // Each ctest case runs in a process of its own, where nothing registered the faces.
  if (!ZYLStyle::registeredFamily(TypefaceFace::medium).isEmpty()) GTEST_SKIP() << "faces registered earlier";
  const auto font = ZYLStyle::font(15, QFont::Medium);
  EXPECT_EQ(font.family(), QApplication::font().family());
  EXPECT_EQ(font.weight(), QFont::Medium);
  EXPECT_EQ(font.pixelSize(), 15);
}

}  // namespace
}  // namespace zyl::host
