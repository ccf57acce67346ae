/*
 * Drives the codec matrix panel in a real window and checks what a user would see: texts,
 * tooltips, enabled controls, layout and rendered pixels. A scripted inspection hands the view
 * fixed cells and logs the profiles it is asked for, so a test acts on a control, waits in
 * settle() until the model has nothing pending, then compares the log and the widgets. Appearance
 * and language are shared by the whole process, so the fixture resets them around its tests. The
 * last test takes its view from the host window's controller and needs no fixture.
 */
#include "stream-host/window/codec_matrix_view.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

using Op = RuntimeCodecOperation;
using Codec = RuntimeVideoCodec;

// Builds one matrix entry. The support value decides both the observation and the reason, which
// the view shows as the status tooltip; anything but ZYLCodecSupportSupported reads "No encoder",
// even for a decode cell.
RuntimeCodecCapability cell(Codec codec, Op operation, std::uint32_t support) {
  RuntimeCodecCapability capability;
  capability.gpuID = "renderD128";
  capability.gpu = "Test GPU";
  // The table is expected to show this backend as "FFmpeg", not by this text.
  capability.backend = "libx264 (software)";
  capability.codec = codec;
  capability.operation = operation;
  capability.profile = {1920, 1080, 60, 8, 20'000'000, true, false, false, false};
  capability.reason = support == ZYLCodecSupportSupported ? "Encoded and decoded" : "No encoder";
  // Set after the profile, because the observation carries the same profile in its native form and
  // has to agree with the entry.
  capability.observation = ZYLCodecObservation{static_cast<std::uint32_t>(codec), native(operation), support,
                                               capability.profile.native(), 0x3F, 1};
  return capability;
}

// The stored inspection as the test scripts it; a read can be held back to
// see the panel while it is pending.
struct ScriptedInspection {
  std::mutex lock;
  std::condition_variable released;
  // While true, a stored() call blocks before it logs its profile, so readCount() leaves out a
  // read that is still held.
  bool hold = false;
  int forced = 0;
  std::vector<RuntimeCodecProfile> reads;

  // Both callbacks capture this, so the struct has to outlive the view that holds them.
  CodecMatrixSource source() {
    return {.startForcedInspection =
                [this](const RuntimeCodecProfile&) {
                  std::lock_guard guard(lock);
                  ++forced;
                },
            .stored = [this](const RuntimeCodecProfile& profile) {
              std::unique_lock guard(lock);
              // The wait gives up the lock, so setHold() and readCount() can still get in. The
              // view has to call this away from the UI thread, or a held read would block the test
              // that must release it.
              released.wait(guard, [this] { return !hold; });
              reads.push_back(profile);
              RuntimeCodecMatrix matrix;
              matrix.profile = profile;
              // AV1 has no entry at all, which is what gives the decode AV1 cell its "Unverified"
              // tooltip in the tests below.
              matrix.entries = {cell(Codec::h264, Op::encode, ZYLCodecSupportSupported),
                                cell(Codec::hevc, Op::encode, ZYLCodecSupportUnsupported),
                                cell(Codec::h264, Op::decode, ZYLCodecSupportSupported)};
              return matrix;
            }};
  }
  void setHold(bool value) {
    {
      std::lock_guard guard(lock);
      hold = value;
    }
    // Notified once the guard is gone, so a woken reader can take the lock straight away.
    released.notify_all();
  }
  std::size_t readCount() {
    std::lock_guard guard(lock);
    return reads.size();
  }
};

class CodecMatrixViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    // Texts are compared in English, and the language is a process-wide choice that an earlier
    // test may have changed.
    HostLocalization::select(HostLanguagePreference::english);
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(20, 20, 20, 20);
    // The streaming flag is asked for through a callback, so a test can flip streaming_ after the
    // view exists.
    view_ = new RuntimeCodecMatrixView([] { return std::string("1920×1080 · 60 FPS · H.264"); },
                                       [this] { return streaming_; }, inspection_.source());
    // Adding the view to the layout makes window_ its parent and owner; view_ is a plain pointer
    // that dangles once window_ is reset.
    layout->addWidget(view_);
    layout->addStretch(1);
  }
  void TearDown() override {
    // A held read would wait for ever, so it is let go before the view is destroyed, even when a
    // failed ASSERT ended the test early.
    inspection_.setHold(false);
    window_.reset();
    apply(HostAppearancePreference::light);
  }

  // A failed ASSERT in this helper or in settle() returns from the helper only; the calling test
  // goes on.
  void showAt(int width) {
    window_->resize(width, 900);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    settle();
  }
  // Runs the event loop until the model has no read outstanding, for at most 10 seconds, then 50
  // ms more so that layout and painting catch up.
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view_->model().pending(); }, 10000));
    QTest::qWait(50);
  }
  template <typename T>
  T* child(const char* name) const {
    auto* found = view_->findChild<T*>(name);
    // ASSERT cannot be used in a function that returns a value, so a wrong name is reported here
    // and the caller gets null.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Declared before window_ and so destroyed after it, since the view's callbacks point into this
  // object.
  ScriptedInspection inspection_;
  bool streaming_ = false;
  std::unique_ptr<QWidget> window_;
  RuntimeCodecMatrixView* view_ = nullptr;
};

TEST_F(CodecMatrixViewTest, ShowingControlsAndRecheckRefreshTheMatrix) {
  // The window is not shown yet, so isVisible() would be false for every child; isVisibleTo()
  // tells whether the label would appear along with the view.
  EXPECT_TRUE(child<QLabel>("noMatrix")->isVisibleTo(view_));
  // Has to come before show(), because showing the panel starts the first read.
  inspection_.setHold(true);
  window_->resize(900, 900);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // Pending: the checking line, nothing else to click, no sections yet.
  EXPECT_TRUE(child<QLabel>("checking")->isVisible());
  EXPECT_EQ(child<QLabel>("checking")->text(), "Checking configuration…");
  EXPECT_FALSE(child<QLabel>("noMatrix")->isVisible());
  EXPECT_FALSE(child<QPushButton>("recheck")->isEnabled());
  EXPECT_FALSE(child<QComboBox>("width")->isEnabled());
  EXPECT_EQ(view_->findChild<QWidget*>("gpu:renderD128"), nullptr);
  inspection_.setHold(false);
  settle();
  EXPECT_EQ(inspection_.readCount(), 1u);
  EXPECT_FALSE(child<QLabel>("checking")->isVisible());
  EXPECT_NE(view_->findChild<QWidget*>("gpu:renderD128"), nullptr);

  auto* width = child<QComboBox>("width");
  width->setCurrentIndex(1);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the test
  // sends it by hand.
  emit width->activated(1);
  settle();
  ASSERT_EQ(inspection_.readCount(), 2u);
  EXPECT_EQ(inspection_.reads.back().height, 2160);
  // Picking a size changes the bitrate along with it: height 2160 comes with 80'000'000.
  EXPECT_EQ(inspection_.reads.back().bitrate, 80'000'000);
  child<QCheckBox>("latency")->setChecked(false);
  settle();
  ASSERT_EQ(inspection_.readCount(), 3u);
  EXPECT_FALSE(inspection_.reads.back().lowLatency);

  // During streaming a recheck does nothing: no forced inspection, and the read count stays at 3.
  streaming_ = true;
  QTest::mouseClick(child<QPushButton>("recheck"), Qt::LeftButton);
  settle();
  EXPECT_EQ(inspection_.forced, 0);
  EXPECT_EQ(inspection_.readCount(), 3u);
  streaming_ = false;
  QTest::mouseClick(child<QPushButton>("recheck"), Qt::LeftButton);
  settle();
  // One click outside streaming forces one inspection and then reads the stored result once, which
  // takes the count from 3 to 4.
  EXPECT_EQ(inspection_.forced, 1);
  EXPECT_EQ(inspection_.readCount(), 4u);
  EXPECT_EQ(child<QPushButton>("recheck")->text(), "Recheck");
  // The existing widgets are retranslated within this call; there is no settle() before the texts
  // are checked.
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(child<QPushButton>("recheck")->text(), "Periksa ulang");
  EXPECT_EQ(child<QToolButton>("detailsToggle")->text(), "Detail Host ↔ Receiver");
  EXPECT_EQ(child<QLabel>("status:decode:av1")->toolTip(), "Belum terverifikasi");
  HostLocalization::select(HostLanguagePreference::english);
  EXPECT_FALSE(child<QPushButton>("recheck")->icon().isNull());

  // The session details open on demand with the provider's text.
  EXPECT_FALSE(child<QLabel>("details")->isVisible());
  child<QToolButton>("detailsToggle")->click();
  EXPECT_TRUE(child<QLabel>("details")->isVisible());
  EXPECT_EQ(child<QLabel>("details")->text(), "1920×1080 · 60 FPS · H.264");
}

// Translates a point in the widget to the grabbed window image. Widget units are used directly as
// image pixels, which holds at a device pixel ratio of 1.
QColor pixel(const QImage& image, const QWidget* widget, const QWidget* window, QPoint at) {
  const auto origin = widget->mapTo(window, QPoint(0, 0));
  return image.pixelColor(origin + at);
}

// Whether the cell holds a pixel close to `ink` (its anti-aliased text).
bool inked(const QImage& image, const QWidget* widget, const QWidget* window, QColor ink) {
  for (int y = 0; y < widget->height(); ++y) {
    for (int x = 0; x < widget->width(); ++x) {
      const QColor c = pixel(image, widget, window, {x, y});
      // The three channel differences are added up. For ink 0x1A6B45, which is (26, 107, 69), a
      // pixel of (36, 117, 79) is 30 away and matches, while (40, 121, 83) is 42 away and does
      // not.
      if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 40) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(CodecMatrixViewTest, TheFullTableAsAPersonSeesItInBothAppearances) {
  struct Case {
    HostAppearancePreference appearance;
    const char* name;
    QColor supportedInk, supportedFill, unsupportedInk, unsupportedFill;
  };
  const Case cases[] = {
      {HostAppearancePreference::light, "light", QColor(0x1A6B45), QColor(0xEDF7F0), QColor(0x865041),
       QColor(0xF9F0EC)},
      {HostAppearancePreference::dark, "dark", QColor(0x86D9AD), QColor(0x23392E), QColor(0xE6AD9D),
       QColor(0x3C2D29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apply(c.appearance);
    showAt(900);
    // The image must not be grabbed before the new appearance has reached the view, or the colours
    // of the previous case would be compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZYLStyle::isDark(*view_) == (c.appearance == HostAppearancePreference::dark); }));
    QTest::qWait(50);
    EXPECT_FALSE(view_->compact());
    EXPECT_TRUE(view_->controlsInRow());
    ASSERT_NE(view_->findChild<QWidget*>("fullTable"), nullptr);
    const QImage image = window_->grab().toImage();
    test::saveScreenshot(image, std::string("codec-matrix-") + c.name);

    auto* supported = child<QLabel>("status:encode:h264");
    auto* refused = child<QLabel>("status:encode:hevc");
    auto* missing = child<QLabel>("status:decode:av1");
    EXPECT_EQ(supported->text(), "\u2713 Supported");
    EXPECT_EQ(supported->toolTip(), "Encoded and decoded");
    EXPECT_EQ(refused->text(), "\u2212 Unsupported");
    EXPECT_EQ(refused->toolTip(), "No encoder");
    EXPECT_EQ(missing->toolTip(), "Unverified");
    // Two pixels in from the left at half height: past the edge, away from the rounded corners and
    // left of the text, so only the fill is met.
    const QPoint inside(2, supported->height() / 2);
    EXPECT_EQ(pixel(image, supported, window_.get(), inside), c.supportedFill);
    EXPECT_EQ(pixel(image, refused, window_.get(), inside), c.unsupportedFill);
    // A cell without an entry is filled like an unsupported one; the tooltip tells them apart.
    EXPECT_EQ(pixel(image, missing, window_.get(), inside), c.unsupportedFill);
    EXPECT_TRUE(inked(image, supported, window_.get(), c.supportedInk));
    EXPECT_TRUE(inked(image, refused, window_.get(), c.unsupportedInk));
    // Rounded: the very corner shows what lies behind the cell.
    EXPECT_NE(pixel(image, supported, window_.get(), {0, 0}), c.supportedFill);

    // The backend column names what really runs.
    std::vector<QString> texts;
    for (auto* text : view_->findChild<QWidget*>("fullTable")->findChildren<QLabel*>()) texts.push_back(text->text());
    // One backend label for each operation, encode and decode, although three entries were
    // supplied.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "FFmpeg"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "VideoToolbox"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Operation"), 1);
    // Hidden so that the next appearance goes through showing and exposure again in showAt().
    window_->hide();
  }
}

TEST_F(CodecMatrixViewTest, ANarrowPanelStacksTheControlsAndUsesCompactRows) {
  showAt(300);
  EXPECT_FALSE(view_->controlsInRow());
  ASSERT_TRUE(view_->compact());
  auto* grid = view_->findChild<QWidget*>("compactTable");
  ASSERT_NE(grid, nullptr);
  // Of the window's 300 units the two margins take 40, which leaves 260 for the view; the table
  // may not be wider than that.
  EXPECT_LE(grid->width(), view_->width());
  test::saveScreenshot(window_->grab().toImage(), "codec-matrix-narrow");

  // Row by row from the top: the backend row, then the three codecs, for each operation.
  std::vector<std::pair<int, QString>> firstColumn;
  for (auto* text : grid->findChildren<QLabel*>()) {
    // Labels at x 0 form the first column. Status labels are left out by name, so that only
    // backend and codec names are collected.
    if (text->x() == 0 && !text->objectName().startsWith("status:")) firstColumn.emplace_back(text->y(), text->text());
  }
  // The order of findChildren() says nothing about screen position, so the labels are put in order
  // by their y.
  std::sort(firstColumn.begin(), firstColumn.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QString> rows;
  for (const auto& [y, text] : firstColumn) rows.push_back(text);
  EXPECT_EQ(rows, (std::vector<QString>{"FFmpeg", "H.264", "HEVC / H.265", "AV1", "FFmpeg", "H.264", "HEVC / H.265",
                                        "AV1"}));

  // Widening it again brings the full table and the row of controls back.
  window_->resize(900, 900);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->compact() && view_->controlsInRow(); }));
}

TEST(CodecMatrixViewInTheHostWindow, DetailsShowTheQualitySummaryWhileTheControllerLives) {
  test::testApplication();
  auto controller = std::make_unique<HostWindowController>(std::make_shared<test::ScriptedHostService>(), true);
  // Made without a parent, so the unique_ptr owns the view and it can outlive the controller.
  std::unique_ptr<RuntimeCodecMatrixView> view(controller->makeCodecMatrixView(nullptr));
  controller->advancedQualityLabel->setText("1920×1080 · 60 FPS");
  EXPECT_EQ(view->model().sessionSummary(), "1920×1080 · 60 FPS");
  controller.reset();
  // The summary falls back once the controller is gone, so the view's provider must not reach into
  // the destroyed label.
  EXPECT_EQ(view->model().sessionSummary(), "Unknown");
}

}  // namespace
}  // namespace zyl::host
