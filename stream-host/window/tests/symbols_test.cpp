#include "stream-host/window/symbols.hpp"

#include <gtest/gtest.h>

#include <QSvgRenderer>

#include <filesystem>
#include <set>
#include <string>

#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

// The box around every pixel that is not fully transparent; empty for none.
QRect drawnBox(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(Symbols, EveryMappedNameHasItsFileInTheInstalledSet) {
  test::testApplication();
  std::set<std::string_view> names;
  for (const auto& symbol : symbolFiles()) {
    EXPECT_TRUE(names.insert(symbol.name).second) << symbol.name << " is mapped twice";
    const auto file = std::filesystem::path(ZYL_BUILD_SYMBOL_FOLDER) / (std::string(symbol.name) + ".svg");
    EXPECT_TRUE(QSvgRenderer(QString::fromStdString(file.string())).isValid())
        << symbol.name << ": no icon " << symbol.icon;
    EXPECT_FALSE(drawnBox(ZYLSymbolImage(symbol.name, 20)).isEmpty()) << symbol.name;
  }
  for (const auto* used : {"arrow.clockwise", "lock.shield.fill", "info.circle.fill", "host-tv", "host-shield"}) {
    EXPECT_TRUE(names.count(used)) << used;
  }
}

TEST(Symbols, ImagesFitTheirSquareCentredAndAreNeverEnlarged) {
  test::testApplication();
  struct Case {
    qreal size;
    QRect within;  // the icons are drawn on a 24-point grid
  };
  for (const auto& c : {Case{48, QRect(12, 12, 24, 24)}, Case{24, QRect(0, 0, 24, 24)}, Case{12, QRect(0, 0, 12, 12)}}) {
    const auto image = ZYLSymbolImage("host-close", c.size);
    ASSERT_EQ(image.size(), QSize(int(c.size), int(c.size)));
    const auto box = drawnBox(image);
    EXPECT_TRUE(c.within.contains(box)) << c.size;
    // The cross is symmetric: centred means equal margins both ways.
    EXPECT_NEAR(box.left(), image.width() - 1 - box.right(), 1) << c.size;
    EXPECT_NEAR(box.top(), image.height() - 1 - box.bottom(), 1) << c.size;
  }
  const auto doubled = ZYLSymbolImage("host-close", 20, 2);
  EXPECT_EQ(doubled.size(), QSize(40, 40));
  EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(20, 20));
}

TEST(Symbols, AnUnknownNameGivesNoImageAndTheCallerTints) {
  test::testApplication();
  EXPECT_TRUE(ZYLSymbolImage("no.such.symbol", 20).isNull());
  EXPECT_TRUE(symbolPath("no.such.symbol").empty());

  const QColor tint(255, 187, 0);
  const auto image = tinted(ZYLSymbolImage("host-stop", 24), tint);
  const auto box = drawnBox(image);
  ASSERT_FALSE(box.isEmpty());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 255) {
        EXPECT_EQ(image.pixelColor(x, y), tint) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace zyl::host
