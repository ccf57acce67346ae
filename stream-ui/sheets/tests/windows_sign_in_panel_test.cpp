#include "stream-ui/sheets/windows_sign_in_panel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/sheets/rules/tests/support/scripted_sign_in_coordinator.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using Call = test::ScriptedSignInCoordinator::Call;
using Names = std::vector<std::string>;

// The panel inside a root that holds the environment, as the embedding
// owner sets it around the client's root screen.
class SignInPanel : public test::LookFixture {
 protected:
  void SetUp() override {
    test::LookFixture::SetUp();
    session_.bytes[0] = 9;
  }
  ZYLWindowsSignInPanel* build(bool withCoordinator = true) {
    root_.reset();
    root_ = std::make_unique<QWidget>();
    if (withCoordinator) setClientEnvironment(root_.get(), {kDefaultTextSize, false, coordinator_});
    auto* panel = new ZYLWindowsSignInPanel(session_, [this] { ++closes_; });
    page_ = test::darkPage(panel, 12).release();
    page_->setParent(root_.get());
    return panel;
  }
  QImage showAll(QSize size = QSize(720, 300)) {
    page_->resize(size);
    const QImage shot = test::showAndGrab(*root_, size);
    queue_.runPending();
    QApplication::processEvents();
    return root_->grab().toImage();
  }
  static QStringList labels(const std::vector<ZYLSignInKey*>& keys) {
    QStringList texts;
    for (const auto* key : keys) texts << key->text();
    return texts;
  }

  platform::ScopedTestClock clock_;
  platform::TestMainQueue queue_;
  core::UUID session_;
  std::shared_ptr<test::ScriptedSignInCoordinator> coordinator_ = std::make_shared<test::ScriptedSignInCoordinator>();
  std::unique_ptr<QWidget> root_;
  QPointer<QWidget> page_;  // owned by root_
  int closes_ = 0;
};

TEST_F(SignInPanel, ClicksSendScanCodesAndTheLabelsFollowShift) {
  auto* panel = build();
  showAll();
  ASSERT_TRUE(panel->model().captured());
  EXPECT_EQ(labels(panel->rowKeys(2)).join(""), "asdfghjkl;'");
  QTest::mouseClick(panel->shiftKey(), Qt::LeftButton);
  EXPECT_EQ(labels(panel->rowKeys(2)).join(""), "ASDFGHJKL:\"");
  EXPECT_EQ(labels(panel->rowKeys(0)).join(""), "!@#$%^&*()_+");
  QTest::mouseClick(panel->rowKeys(2)[0], Qt::LeftButton);
  EXPECT_EQ(labels(panel->rowKeys(2)).join(""), "asdfghjkl;'");
  queue_.runPending();
  QTest::mouseClick(panel->rowKeys(2).back(), Qt::LeftButton);
  queue_.runPending();
  QTest::mouseClick(panel->enterKey(), Qt::LeftButton);
  queue_.runPending();
  EXPECT_EQ(coordinator_->inputs(), (std::vector<Call>{{session_, "input", 30, true},
                                                       {session_, "input", 40, false},
                                                       {session_, "input", 28, false}}));
}

TEST_F(SignInPanel, KeysWaitForTheCaptureAndCloseAlwaysWorks) {
  coordinator_->captureAnswers = {false, true};
  auto* panel = build();
  showAll();
  for (const auto* key : {panel->shiftKey(), panel->spaceKey(), panel->rowKeys(0)[0]}) EXPECT_FALSE(key->isEnabled());
  EXPECT_TRUE(panel->closeButton()->isEnabled());
  QTest::mouseClick(panel->rowKeys(0)[0], Qt::LeftButton);
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes_, 1);
  clock_.advance(200ms);
  queue_.runPending();
  EXPECT_TRUE(panel->rowKeys(0)[0]->isEnabled());
  EXPECT_TRUE(coordinator_->inputs().empty());
}

TEST_F(SignInPanel, WithoutACoordinatorTheKeysStayOff) {
  auto* panel = build(false);
  showAll();
  clock_.advance(2s);
  queue_.runPending();
  EXPECT_FALSE(panel->enterKey()->isEnabled());
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(coordinator_->calls.empty());
}

TEST_F(SignInPanel, HidingOrDestroyingGivesTheKeyboardBack) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    coordinator_->calls.clear();
    auto* panel = build();
    showAll();
    if (destroy) {
      delete page_.data();
    } else {
      panel->hide();
    }
    queue_.runPending();
    EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "release"}));
  }
}

TEST_F(SignInPanel, KeysShareTheirRowAndCloseKeepsItsSize) {
  auto* panel = build();
  showAll(QSize(760, 320));
  for (std::size_t row = 0; row < 4; ++row) {
    const auto& keys = panel->rowKeys(row);
    for (const auto* key : keys) {
      EXPECT_NEAR(key->width(), keys[0]->width(), 1);
      EXPECT_GE(key->height(), 44);
    }
    EXPECT_EQ(keys[1]->x() - keys[0]->geometry().right() - 1, 4);
  }
  EXPECT_NEAR(panel->shiftKey()->width(), panel->enterKey()->width(), 1);
  EXPECT_EQ(panel->closeButton()->width(), panel->closeButton()->sizeHint().width());
  EXPECT_EQ(panel->rowKeys(0)[0]->x(), 8);
  EXPECT_EQ(panel->closeButton()->text(), "Close");
}

TEST_F(SignInPanel, ALabelShrinksToHalfItsSizeAtMost) {
  language(true);
  auto* panel = build();
  showAll(QSize(720, 300));
  EXPECT_EQ(panel->deleteKey()->text(), "Hapus");
  EXPECT_EQ(panel->deleteKey()->labelSize(), 17);
  EXPECT_EQ(panel->rowKeys(0)[0]->labelSize(), 17);
  root_->resize(250, 300);
  page_->resize(250, 300);
  QApplication::processEvents();
  EXPECT_LT(panel->deleteKey()->labelSize(), 17);
  EXPECT_GE(panel->deleteKey()->labelSize(), 8.5);
}

TEST_F(SignInPanel, Screenshots) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    coordinator_->captureAnswers = {false};
    auto* panel = build();
    QImage shot = showAll();
    EXPECT_FALSE(panel->model().captured());
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "sign-in-panel-awaiting" + suffix()));
    clock_.advance(200ms);
    queue_.runPending();
    QApplication::processEvents();
    EXPECT_TRUE(test::saveScreenshot(root_->grab().toImage(), ZYL_SCREENSHOT_DIR, "sign-in-panel-plain" + suffix()));
    QTest::mouseClick(panel->shiftKey(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(
        test::saveScreenshot(root_->grab().toImage(), ZYL_SCREENSHOT_DIR, "sign-in-panel-shifted" + suffix()));
    delete page_.data();
    queue_.runPending();
  }
}

}  // namespace
}  // namespace zyl::ui
