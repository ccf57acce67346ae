/*
 * Drives the camera consent sheet with real clicks and keys and records what it reports back. Each
 * sheet is opened by the fixture with two callbacks: one appends the remember choice to shares_,
 * the other counts in denies_. Answering does not close the sheet; the tests call dismiss and then
 * settle, after which the QPointer must be null. The later tests cover layout at two widths and
 * the texts in both languages.
 */
#include "stream-ui/screens/camera_consent_sheet.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/toggle.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

const std::string kFingerprint = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

core::ZYLCameraInvitation invitation() {
  return {"0123456789abcdef0123456789abcdef", "Studio Desk", "192.168.1.20", kFingerprint, {}};
}

// The callbacks of an open sheet capture this fixture, so a test should dismiss its sheet and
// settle before it ends.
class CameraConsentSheet : public test::LookFixture {
 protected:
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  // The sheet is created without a parent and destroys itself after dismiss. The QPointer turns
  // null at that moment, which is how the tests observe the closing.
  QPointer<ZYLCameraConsentSheet> open(QSize size = QSize(430, 640)) {
    QPointer<ZYLCameraConsentSheet> sheet = new ZYLCameraConsentSheet(
        invitation(), [this](bool remember) { shares_.push_back(remember); }, [this] { ++denies_; });
    sheet->resize(size);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    return sheet;
  }
  // Objects released with deleteLater are not reliably destroyed by processEvents when no event
  // loop is running, so the deferred deletes are sent explicitly first.
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  std::vector<bool> shares_;
  int denies_ = 0;
};

TEST_F(CameraConsentSheet, ShareSendsTheSwitchAsItIsAndDenySendsNothing) {
  const struct {
    const char* name;
    int switchClicks;
    bool share;
    std::vector<bool> shares;
    int denies;
  } cases[] = {
      {"share with the switch left off", 0, true, {false}, 0},
      {"share after turning it on", 1, true, {true}, 0},
      {"share after turning it on and off", 2, true, {false}, 0},
      {"deny after turning it on", 1, false, {}, 1},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The cases share one fixture, so the records of the case before are cleared.
    shares_.clear();
    denies_ = 0;
    auto sheet = open();
    EXPECT_FALSE(sheet->remember());
    for (int click = 0; click < entry.switchClicks; ++click) {
      QTest::mouseClick(sheet->rememberToggle()->switchButton(), Qt::LeftButton);
    }
    // An odd number of clicks leaves the switch on: one click gives 1 % 2 == 1, two clicks give 0
    // and it is off again.
    EXPECT_EQ(sheet->remember(), entry.switchClicks % 2 == 1);
    EXPECT_EQ(sheet->rememberToggle()->switchButton()->isChecked(), sheet->remember());
    EXPECT_TRUE(shares_.empty() && denies_ == 0) << "the switch alone sends nothing";
    // The cast gives both arms of the conditional a common pointer type, since the two buttons are
    // of different classes.
    QTest::mouseClick(entry.share ? static_cast<QAbstractButton*>(sheet->shareButton()) : sheet->denyButton(),
                      Qt::LeftButton);
    EXPECT_EQ(shares_, entry.shares);
    EXPECT_EQ(denies_, entry.denies);
    EXPECT_FALSE(sheet.isNull()) << "the sheet waits for the root screen to close it";
    sheet->dismiss();
    settle();
    EXPECT_TRUE(sheet.isNull());
  }
}

TEST_F(CameraConsentSheet, EscapeAndTheCloseControlDoNothing) {
  auto sheet = open();
  QTest::keyClick(sheet, Qt::Key_Escape);
  QTest::keyClick(sheet->rememberToggle()->switchButton(), Qt::Key_Escape);
  sheet->close();
  // Settling runs any deletion that Escape or close might have queued. A sheet that is still there
  // and visible afterwards has really ignored them.
  settle();
  ASSERT_FALSE(sheet.isNull());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(shares_.empty());
  EXPECT_EQ(denies_, 0);
  sheet->dismiss();
  settle();
  EXPECT_TRUE(sheet.isNull());
}

TEST_F(CameraConsentSheet, ASecondSheetStartsWithTheSwitchOff) {
  auto first = open();
  QTest::mouseClick(first->rememberToggle()->switchButton(), Qt::LeftButton);
  ASSERT_TRUE(first->remember());
  QTest::mouseClick(first->shareButton(), Qt::LeftButton);
  first->dismiss();
  settle();
  auto second = open();
  EXPECT_FALSE(second->remember());
  EXPECT_FALSE(second->rememberToggle()->switchButton()->isChecked());
  QTest::mouseClick(second->shareButton(), Qt::LeftButton);
  // The first sheet was shared with the switch on, the second with it untouched. A remembered
  // state leaking from one sheet to the next would make this true, true.
  EXPECT_EQ(shares_, (std::vector<bool>{true, false}));
}

TEST_F(CameraConsentSheet, TheFingerprintWrapsWholeAndTheColumnStaysCentredAtMost520Wide) {
  for (const int width : {320, 900}) {
    SCOPED_TRACE(width);
    auto sheet = open(QSize(width, 700));
    QApplication::processEvents();
    auto* fingerprint = sheet->fingerprintLabel();
    // The 64 hex digits are shown as 16 groups of four with 15 spaces between them: 64 + 15 = 79
    // characters. A shorter text would mean that it was elided.
    EXPECT_EQ(fingerprint->text().size(), 79);
    EXPECT_GE(fingerprint->height(), fingerprint->heightForWidth(fingerprint->width())) << "never cut";
    EXPECT_LE(sheet->column()->width(), ZYLCameraConsentSheet::kMaximumWidth);
    const int left = sheet->column()->x();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A column 520 wide
    // at x 190 in a sheet 900 wide ends at 709, and 900 - 709 - 1 = 190, equal to the left margin.
    const int right = sheet->width() - sheet->column()->geometry().right() - 1;
    // An odd remainder cannot be split evenly, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(left - right), 1) << "centred";
    if (width == 320) {
      EXPECT_GT(fingerprint->height(), 2 * QFontMetrics(fingerprint->font()).height()) << "wrapped onto lines";
    }
    sheet->dismiss();
    settle();
  }
}

TEST_F(CameraConsentSheet, ScreenshotsInBothLanguages) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    SCOPED_TRACE(suffix());
    auto sheet = open();
    const QImage shot = test::showAndGrab(*sheet, QSize(430, 640));
    EXPECT_EQ(sheet->objectName(), "zyl.camera-consent");
    EXPECT_EQ(test::findByObjectName(*sheet, "zyl.camera-consent"), sheet.data());
    EXPECT_EQ(sheet->titleLabel()->text(), indonesian ? "Bagikan kamera?" : "Share camera?");
    EXPECT_EQ(sheet->messageLabel()->text(), indonesian ? "Periksa komputer peminta sebelum membagikan kamera."
                                                        : "Review the requesting computer before sharing.");
    EXPECT_EQ(sheet->hostRow()->titleLabel()->text(), "Studio Desk");
    EXPECT_EQ(sheet->hostRow()->noteLabel()->text(), "192.168.1.20");
    EXPECT_EQ(sheet->fingerprintCaption()->text(), indonesian ? "Fingerprint sertifikat" : "Certificate fingerprint");
    EXPECT_EQ(sheet->fingerprintLabel()->text(),
              "9F86 D081 884C 7D65 9A2F EAA0 C55A D015 A3BF 4F1B 2B0B 822C D15D 6C15 B0F0 0A08");
    EXPECT_EQ(sheet->rememberToggle()->titleLabel()->text(), indonesian ? "Ingat komputer ini" : "Remember this computer");
    EXPECT_EQ(sheet->rememberToggle()->noteLabel()->text(),
              indonesian ? "Permintaan berikutnya dengan sertifikat yang sama disetujui otomatis."
                         : "Future requests with the same certificate are approved automatically.");
    EXPECT_EQ(sheet->denyButton()->text(), indonesian ? "Tolak" : "Deny");
    EXPECT_EQ(sheet->shareButton()->titleLabel()->text(), indonesian ? "Bagikan" : "Share");
    EXPECT_EQ(invitation().fingerprint, kFingerprint) << "the invitation keeps its own text";
    // The camera symbol is decoration: assistive technology skips it.
    int hidden = 0;
    for (auto* child : sheet->findChildren<QWidget*>()) {
      auto* accessible = QAccessible::queryAccessibleInterface(child);
      // Counts widgets that are visible on screen but report themselves invisible to
      // accessibility. Exactly one is expected, so hiding a label or button by mistake fails here
      // too.
      if (accessible != nullptr && accessible->state().invisible && child->isVisible()) ++hidden;
    }
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "camera-consent-sheet" + suffix()));
    sheet->dismiss();
    settle();
  }
}

}  // namespace
}  // namespace zyl::ui
