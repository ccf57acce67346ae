#include "stream-player/window/desktop_video_view.hpp"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "platform/main_queue.hpp"
#include "stream-player/presentation/desktop_presentation.hpp"
#include "stream-ui/view/video_surface.hpp"

namespace zyl::player {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  startTimer(50);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height()) - 6;
  const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
  painter.drawEllipse(circle);
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(circle, -angle_ * 16, 90 * 16);
}

void BusyIndicator::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 30) % 360;
  update();
}

DesktopVideoView::DesktopVideoView(std::shared_ptr<DesktopPresentation> presentation, QWidget* parent)
    : QWidget(parent), presentation_(std::move(presentation)) {
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  if (const auto frame = presentation_->frame.current()) {
    display(frame);
  } else {
    busy_ = new BusyIndicator(this);
    placeChildren();
  }
  const QPointer<DesktopVideoView> self(this);
  frames_ = presentation_->frame.observe(platform::MainQueue::async, [self](const core::ZYLVideoFrame::Ptr& frame) {
    if (self && frame) self->display(frame);
  });
}

DesktopVideoView::~DesktopVideoView() { frames_.reset(); }

void DesktopVideoView::display(core::ZYLVideoFrame::Ptr frame) {
  ++shown_;
  if (!video_) {
    delete busy_;
    busy_ = nullptr;
    video_ = new ui::ZYLVideoPresentation(std::move(frame), false, this);
    // A frame of another shape moves the picture: the mask follows it.
    auto& view = video_->view();
    view.installEventFilter(this);
    for (QWidget* part : view.findChildren<QWidget*>()) part->installEventFilter(this);
    placeChildren();
    video_->show();
  } else {
    video_->setFrame(std::move(frame));
  }
}

bool DesktopVideoView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move) applyMask();
  return QWidget::eventFilter(watched, event);
}

void DesktopVideoView::setCovered(const QRegion& covered) {
  if (covered == covered_) return;
  covered_ = covered;
  applyMask();
}

void DesktopVideoView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void DesktopVideoView::placeChildren() {
  if (busy_) {
    const QSize size = busy_->sizeHint();
    busy_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  }
  if (video_) {
    video_->setGeometry(rect());
    applyMask();
  }
}

// Every widget of the picture paints only outside the covered area; a
// widget's own update is clipped to its own mask alone.
void DesktopVideoView::applyMask() {
  if (!video_) return;
  auto& view = video_->view();
  QList<QWidget*> painted = view.findChildren<QWidget*>();
  painted.prepend(&view);
  for (QWidget* widget : painted) {
    if (covered_.isEmpty()) {
      widget->clearMask();
      continue;
    }
    const QPoint origin = widget->mapTo(this, QPoint(0, 0));
    widget->setMask(QRegion(widget->rect()) - covered_.translated(-origin));
  }
}

}  // namespace zyl::player
