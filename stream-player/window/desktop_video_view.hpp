#pragma once
// The decoded video of one desktop session: the only observer of its
// presentation's frame, so a new frame repaints this view alone. A white
// busy indicator on black until the first frame, then the frame fitted
// with its aspect kept and centred (black bars), never stretched. Parts of
// the view that other widgets cover (setCovered) are left out of the
// picture's paint, so a frame never repaints what floats over it.
// Main thread.
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "platform/published.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::ui {
class ZYLVideoPresentation;
}

namespace zyl::player {

class DesktopPresentation;

// A white arc turning on black while nothing is shown yet.
class BusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int angle_ = 0;
};

class DesktopVideoView : public QWidget {
  Q_OBJECT

 public:
  explicit DesktopVideoView(std::shared_ptr<DesktopPresentation> presentation, QWidget* parent = nullptr);
  ~DesktopVideoView() override;

  const std::shared_ptr<DesktopPresentation>& presentation() const { return presentation_; }
  // Null until the first frame, then what draws it.
  ui::ZYLVideoPresentation* video() const { return video_; }
  // Null once a frame is shown.
  BusyIndicator* busy() const { return busy_; }
  // Frames handed to the video so far.
  std::uint64_t framesShown() const { return shown_; }
  // The area, in this view's coordinates, that lies under other widgets.
  void setCovered(const QRegion& covered);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void display(core::ZYLVideoFrame::Ptr frame);
  void placeChildren();
  void applyMask();

  std::shared_ptr<DesktopPresentation> presentation_;
  platform::Published<core::ZYLVideoFrame>::Subscription frames_;
  ui::ZYLVideoPresentation* video_ = nullptr;
  BusyIndicator* busy_ = nullptr;
  QRegion covered_;
  std::uint64_t shown_ = 0;
};

}  // namespace zyl::player
