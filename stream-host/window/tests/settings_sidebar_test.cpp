#include "stream-host/window/settings_sidebar.hpp"

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

constexpr auto kLongTitle = "Pengaturan encoder perangkat keras dan perangkat lunak untuk semua sesi";

std::vector<SettingsSidebarItem> pages() {
  return {{"Audio", "speaker.wave.2.fill"}, {"Video", "rectangle.on.rectangle.angled"},
          {"Input", "gamecontroller.fill"},  {"Network", "network"},
          {"Stream engine", "bolt.horizontal.circle"}, {kLongTitle, "cpu"},
          {"Applications", "square.grid.2x2.fill"},     {"Devices", "tv"},
          {"Unknown symbol", "no.such.symbol"}};
}

class SettingsSidebarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    ZYLStyle::registerFonts();
    sidebar_ = std::make_unique<ZYLSettingsSidebar>(pages());
    sidebar_->onSelection = [this](int index) { calls_.push_back(index); };
    sidebar_->resize(184, 480);
    sidebar_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar_.get()));
  }

  std::optional<int> shownRow() const {
    const auto rows = sidebar_->table()->selectionModel()->selectedRows();
    return rows.isEmpty() ? std::nullopt : std::optional<int>(rows.front().row());
  }
  void click(int row) {
    const auto rect = sidebar_->table()->visualRect(sidebar_->table()->model()->index(row, 0));
    QTest::mouseClick(sidebar_->table()->viewport(), Qt::LeftButton, {}, rect.center());
  }

  std::unique_ptr<ZYLSettingsSidebar> sidebar_;
  std::vector<int> calls_;
};

TEST_F(SettingsSidebarTest, OnlyTheUserPickingAnotherRowCallsBack) {
  EXPECT_EQ(shownRow(), 0);
  EXPECT_EQ(sidebar_->selectedIndex(), 0);
  click(0);
  EXPECT_TRUE(calls_.empty());
  click(2);
  EXPECT_EQ(calls_, std::vector<int>{2});
  EXPECT_EQ(sidebar_->selectedIndex(), 2);

  sidebar_->select(4);
  EXPECT_EQ(shownRow(), 4);
  sidebar_->select(99);
  sidebar_->select(-1);
  EXPECT_EQ(shownRow(), 4);
  EXPECT_EQ(calls_, std::vector<int>{2});

  sidebar_->setItems(pages());
  EXPECT_EQ(shownRow(), 4);
  sidebar_->setItems({{"Audio", "speaker.wave.2.fill"}});
  EXPECT_EQ(shownRow(), std::nullopt);
  EXPECT_EQ(sidebar_->selectedIndex(), 4);
  EXPECT_EQ(calls_, std::vector<int>{2});
}

TEST_F(SettingsSidebarTest, RowsSitInTheInsetsAndALongTitleShowsTwoLines) {
  auto* table = sidebar_->table();
  EXPECT_EQ(table->geometry().topLeft(), QPoint(10, 18));
  EXPECT_EQ(table->accessibleName(), "Kategori pengaturan");
  const auto first = table->visualRect(table->model()->index(0, 0));
  const auto second = table->visualRect(table->model()->index(1, 0));
  EXPECT_EQ(second.top() - first.top(), 44);
  EXPECT_EQ(first.width(), table->viewport()->width());

  const auto index = table->model()->index(5, 0);
  EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), kLongTitle);
  EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), kLongTitle);
  const auto lines = sidebarTitleLines(kLongTitle, ZYLStyle::font(14, QFont::Normal), 108);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
  EXPECT_EQ(sidebarTitleLines("Audio", ZYLStyle::font(14, QFont::Normal), 108), QStringList{"Audio"});
  // A word wider than the row breaks instead of being clipped.
  const QFontMetrics metrics(ZYLStyle::font(14, QFont::Normal));
  const auto word = sidebarTitleLines("Pengaturanperangkatkeras", ZYLStyle::font(14, QFont::Normal), 108);
  ASSERT_EQ(word.size(), 2);
  EXPECT_TRUE(word[0].startsWith("Pengaturan")) << word[0].toStdString();
  for (const auto& line : word) EXPECT_LE(metrics.horizontalAdvance(line), 108) << line.toStdString();
}

TEST_F(SettingsSidebarTest, TheSidebarAsAPersonSeesIt) {
  for (const auto appearance : {HostAppearancePreference::light, HostAppearancePreference::dark}) {
    apply(appearance);
    sidebar_->select(appearance == HostAppearancePreference::dark ? 5 : 1);
    QTest::qWait(50);
    const auto image = sidebar_->grab().toImage();
    const bool dark = appearance == HostAppearancePreference::dark;
    test::saveScreenshot(image, std::string("settings-sidebar-") + (dark ? "dark" : "light"));
    // The selected row is drawn on the accent.
    const auto row = sidebar_->table()->visualRect(sidebar_->table()->model()->index(sidebar_->selectedIndex(), 0));
    const auto point = sidebar_->table()->viewport()->mapTo(sidebar_.get(), QPoint(row.right() - 3, row.center().y()));
    EXPECT_EQ(image.pixelColor(point), ZYLStyle::accent());
  }
  apply(HostAppearancePreference::light);
}

}  // namespace
}  // namespace zyl::host
