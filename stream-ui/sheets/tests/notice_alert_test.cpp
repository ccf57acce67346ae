#include "stream-ui/sheets/notice_alert.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "stream-ui/look/tests/support/look_fixture.hpp"

namespace zyl::ui {
namespace {

using enum ZYLConnectionNoticeKind;
using Events = std::vector<std::string>;

class NoticeAlert : public test::LookFixture {
 protected:
  ZYLRootWiring wiring() {
    ZYLRootActions actions;
    actions.acceptConnectionNotice = [this](const ZYLConnectionNotice& n) { answered("accept " + n.id()); };
    actions.rejectConnectionNotice = [this](const ZYLConnectionNotice& n) { answered("reject " + n.id()); };
    return ZYLRootWiring(std::move(actions));
  }
  void answered(std::string event) {
    events_.push_back(std::move(event) + (alert_ && alert_->isVisible() ? " while open" : ""));
  }
  ZYLNoticeAlert* open(const ZYLConnectionNotice& notice) {
    alert_ = ZYLNoticeAlert::present(window_.get(), notice, wiring());
    QApplication::processEvents();
    return alert_;
  }

  void SetUp() override {
    test::LookFixture::SetUp();
    window_ = test::darkPage(new QWidget, 0);
  }

  std::unique_ptr<QWidget> window_;
  QPointer<ZYLNoticeAlert> alert_;
  Events events_;
};

TEST_F(NoticeAlert, EachKindShowsItsButtonsAndAnswersTheNoticeItWasBuiltFor) {
  test::showAndGrab(*window_, QSize(420, 320));
  const struct {
    ZYLConnectionNoticeKind kind;
    std::vector<QString> titles;
    std::vector<ZYLAlertRole> roles;
    Events pressed;
  } cases[] = {
      {connecting, {"Cancel"}, {ZYLAlertRole::cancel}, {"reject n"}},
      {pairingApproval, {"Decline", "Accept"}, {ZYLAlertRole::cancel, ZYLAlertRole::defaultAction},
       {"reject n", "accept n"}},
      {identityChanged, {"Cancel", "Trust & continue"}, {ZYLAlertRole::cancel, ZYLAlertRole::defaultAction},
       {"reject n", "accept n"}},
      {resolutionAdjusted, {"Cancel", "Continue"}, {ZYLAlertRole::cancel, ZYLAlertRole::defaultAction},
       {"reject n", "accept n"}},
      {failed, {"OK"}, {ZYLAlertRole::defaultAction}, {}},
      {latency, {"OK"}, {ZYLAlertRole::defaultAction}, {}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(static_cast<int>(entry.kind));
    events_.clear();
    for (std::size_t index = 0; index < entry.titles.size(); ++index) {
      auto* alert = open(ZYLConnectionNotice("n", entry.kind, "Host \u201CStudio\u201D", "Line one\nLine two"));
      ASSERT_EQ(alert->buttonWidgets().size(), entry.titles.size());
      EXPECT_EQ(alert->windowTitle(), "Host \u201CStudio\u201D");
      EXPECT_EQ(alert->accessibleDescription(), "Line one\nLine two");
      auto* button = alert->buttonWidgets()[index];
      EXPECT_EQ(button->accessibleName(), entry.titles[index]);
      EXPECT_EQ(button->text(), QString(entry.titles[index]).replace('&', "&&")) << "shown as written";
      EXPECT_EQ(button->property("role").toInt(), static_cast<int>(entry.roles[index]));
      QTest::mouseClick(button, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_TRUE(alert_.isNull()) << "closed and gone";
    }
    EXPECT_EQ(events_, entry.pressed);
  }
}

TEST_F(NoticeAlert, AnOpenAlertAnswersItsOwnNoticeAfterANewerOneArrived) {
  test::showAndGrab(*window_, QSize(420, 320));
  QPointer<ZYLNoticeAlert> first = open(ZYLConnectionNotice("first", pairingApproval, "Pair?", ""));
  open(ZYLConnectionNotice("second", pairingApproval, "Pair again?", ""));
  alert_ = first;
  QTest::keyClick(first, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(events_, Events{"reject first"});
  EXPECT_TRUE(first.isNull());
}

TEST_F(NoticeAlert, Screenshots) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    const std::pair<ZYLConnectionNoticeKind, std::string> kinds[] = {
        {connecting, "connecting"},           {pairingApproval, "pairing-approval"}, {identityChanged, "identity-changed"},
        {resolutionAdjusted, "resolution-adjusted"}, {failed, "failed"},         {latency, "latency"}};
    for (const auto& [kind, name] : kinds) {
      auto* alert = open(ZYLConnectionNotice("n", kind, indonesian ? "Menghubungkan ke Studio" : "Connecting to Studio",
                                             indonesian ? "Tunggu sebentar." : "This may take a moment."));
      const QImage shot = test::showAndGrab(*alert, alert->sizeHint());
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR,
                                       "notice-alert-" + name + suffix()));
      // Every button of the notice's kind is drawn, its title in gold.
      ASSERT_EQ(alert->buttonWidgets().size(), noticeButtons(kind).size()) << name;
      for (const auto* button : alert->buttonWidgets()) {
        EXPECT_TRUE(test::shows(shot, test::placeIn(*alert, *button), qtColor(ZYLDesign::gold)))
            << name << ": " << button->text().toStdString();
      }
      alert->reject();
      QApplication::processEvents();
    }
  }
}

}  // namespace
}  // namespace zyl::ui
