/*
 * Shows the state of a stream as a card: host metrics, a waiting symbol or live video, with a
 * title and caption below. The card picks a branch from which inputs are present, and makeFirst()
 * builds the matching child. Later inputs go through apply(), which either swaps that child or
 * passes them on to the video area. The video area keeps its surface and replaces its badge only
 * when the stream status changes. In the card, branch_ and first_ must always change together,
 * because videoArea() casts by the branch alone.
 */
#include "stream-ui/screens/streaming_main_card.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/setting_metric.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/screens/touch_video_surface.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

constexpr int kMetricSpacing = 12;

// A badge's text on its rounded background, padded as its kind says.
class StatusBadge : public QLabel {
 public:
  StatusBadge(ZYLColor fill, double opacity, QWidget* parent) : QLabel(parent), fill_(fill.withOpacity(opacity)) {
    // Keeps the text from being read as rich text.
    setTextFormat(Qt::PlainText);
    // Mouse input over the badge goes to what lies beneath it, so the badge does not block that
    // corner of the video.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 8), qtColor(fill_));
    // The base class opens its own painter on this widget, and only one may be active at a time.
    // The background comes first so that the text lands on top.
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  ZYLColor fill_;
};

QFont badgeFont(ZYLStreamStatus status, const QWidget* widget) {
  const auto weight = status == ZYLStreamStatus::statistics ? ZYLFontWeight::medium : ZYLFontWeight::semibold;
  return qtFont(ZYLDesign::font(12, weight, clientEnvironment(widget).textSize));
}

// The statistics are read only for the numbers badge; the warning has a fixed text.
QLabel* makeBadge(ZYLStreamStatus status, const core::ZYLStreamStatistics& statistics, QWidget* parent) {
  const bool numbers = status == ZYLStreamStatus::statistics;
  auto* badge = new StatusBadge(numbers ? ZYLDesign::panel : ZYLDesign::gold, numbers ? 0.88 : 1.0, parent);
  badge->setObjectName(numbers ? "zyl.streaming.statistics" : "zyl.streaming.warning");
  badge->setText(QString::fromStdString(numbers ? statisticsText(statistics) : unstableConnectionText()));
  badge->setFont(badgeFont(status, parent));
  QPalette palette = badge->palette();
  palette.setColor(QPalette::WindowText, numbers ? QColor(Qt::white) : qtColor(ZYLDesign::ink));
  badge->setPalette(palette);
  if (numbers) {
    badge->setContentsMargins(8, 8, 8, 8);
  } else {
    badge->setContentsMargins(10, 7, 10, 7);
  }
  return badge;
}

}  // namespace

ZYLStreamingVideoArea::ZYLStreamingVideoArea(const ZYLStreamingSessionInputs& inputs, QWidget* parent)
    : QWidget(parent), display_(inputs.videoDisplay) {
  // Without a format, a default one gives the area a shape until apply() brings the real one.
  const ZYLVideoFormat format = inputs.format.value_or(ZYLVideoFormat{});
  aspect_ = surfaceAspectRatio(format);
  surface_ = new ZYLTouchVideoSurface(inputs.videoDisplay, format, inputs.stretchVideo, inputs.sendTouch, this);
  surface_->setObjectName("zyl.streaming.video");
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  applyBadge(inputs);
}

// The display is not taken over here: the surface keeps the one it was made with, and the card
// builds a new area when the display changes.
void ZYLStreamingVideoArea::apply(const ZYLStreamingSessionInputs& inputs) {
  const ZYLVideoFormat format = inputs.format.value_or(ZYLVideoFormat{});
  const double aspect = surfaceAspectRatio(format);
  surface_->setSendTouch(inputs.sendTouch);
  surface_->setFormat(format);
  surface_->setStretch(inputs.stretchVideo);
  // The height follows from the aspect ratio, so the parent layout is asked again only when that
  // has changed.
  if (aspect != aspect_) {
    aspect_ = aspect;
    updateGeometry();
  }
  applyBadge(inputs);
}

void ZYLStreamingVideoArea::applyBadge(const ZYLStreamingSessionInputs& inputs) {
  const ZYLStreamStatus status =
      streamStatus(inputs.statistics, inputs.performanceStatistics, inputs.hideConnectionWarnings);
  // With the status unchanged the label is kept. Only the numbers can differ then, and new text
  // may need another size; the warning needs nothing.
  if (badge_ != nullptr && status == status_) {
    if (status == ZYLStreamStatus::statistics) {
      badge_->setText(QString::fromStdString(statisticsText(*inputs.statistics)));
      badge_->adjustSize();
      placeBadge();
    }
    return;
  }
  delete badge_;
  badge_ = nullptr;
  status_ = status;
  if (status != ZYLStreamStatus::none) {
    // Both kinds of badge dereference the statistics here, so any status other than none has to
    // come with statistics present.
    badge_ = makeBadge(status, *inputs.statistics, this);
    badge_->show();
    badge_->raise();
    badge_->adjustSize();
    placeBadge();
  }
}

int ZYLStreamingVideoArea::heightForWidth(int width) const {
  // At 16:9 a width of 480 gives 270. The lower bound keeps the area at least one pixel high at
  // tiny widths.
  return std::max(1, static_cast<int>(std::lround(width / aspect_)));
}

QSize ZYLStreamingVideoArea::sizeHint() const { return {480, heightForWidth(480)}; }

void ZYLStreamingVideoArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The surface is in no layout, so this is what makes it fill the area.
  surface_->setGeometry(rect());
  placeBadge();
}

bool ZYLStreamingVideoArea::event(QEvent* event) {
  // The badge's font follows the environment's text size.
  if (event->type() == clientEnvironmentChangedEvent() && badge_ != nullptr) {
    badge_->setFont(badgeFont(status_, this));
    // No layout sizes the badge either, so a new font needs a new size. Its top-left corner stays
    // where it was.
    badge_->adjustSize();
  }
  return QWidget::event(event);
}

void ZYLStreamingVideoArea::placeBadge() {
  if (badge_ == nullptr) return;
  badge_->move(kBadgeMargin, kBadgeMargin);
  badge_->raise();
}

ZYLStreamingMainCard::ZYLStreamingMainCard(const ZYLStreamingSessionInputs& inputs, QWidget* parent)
    : ZYLCardFrame(kRadius, parent) {
  setObjectName("zyl.streaming.card");
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout_->setSpacing(kSpacing);
  // makeFirst() switches on branch_, so the branch has to be set before the call.
  branch_ = streamingCardBranch(inputs.hostSettings.has_value(), inputs.format.has_value());
  first_ = makeFirst(inputs);
  layout_->addWidget(first_);
  title_ = new ZYLTokenLabel(22, ZYLFontWeight::bold, std::nullopt, this);
  title_->setAlignment(Qt::AlignCenter);
  layout_->addWidget(title_);
  caption_ = new ZYLTokenLabel(13, ZYLFontWeight::regular, ZYLDesign::mist, this);
  caption_->setAlignment(Qt::AlignCenter);
  layout_->addWidget(caption_);
  // Fills in the texts, so both labels must exist by now.
  apply(inputs);
}

ZYLStreamingVideoArea* ZYLStreamingMainCard::videoArea() const {
  return branch_ == ZYLStreamingCardBranch::video ? static_cast<ZYLStreamingVideoArea*>(first_) : nullptr;
}

QWidget* ZYLStreamingMainCard::makeFirst(const ZYLStreamingSessionInputs& inputs) {
  switch (branch_) {
    case ZYLStreamingCardBranch::hostSettings: {
      auto* metrics = new QWidget(this);
      metrics->setObjectName("zyl.streaming.metrics");
      auto* column = new QVBoxLayout(metrics);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(kMetricSpacing);
      const auto& settings = *inputs.hostSettings;
      column->addWidget(new ZYLSettingMetric("display", ZYLCopy::text("Resolution", "Resolusi"), settings.resolution()));
      column->addWidget(new ZYLSettingMetric("speaker.wave.2", "Audio", settings.audio()));
      column->addWidget(new ZYLSettingMetric("gauge.with.dots.needle.50percent", ZYLCopy::text("Response", "Respons"),
                                             settings.response()));
      return metrics;
    }
    case ZYLStreamingCardBranch::waiting: {
      auto* symbol = new QLabel(this);
      symbol->setObjectName("zyl.streaming.waiting");
      symbol->setAlignment(Qt::AlignCenter);
      const QImage image =
          ZYLSymbolImage("dot.radiowaves.left.and.right", kWaitingSymbolSize, qtColor(ZYLDesign::ready),
                         devicePixelRatioF());
      QPixmap pixmap = QPixmap::fromImage(image);
      // Tells the label how dense the image is. Without it, an image with twice the pixels for a
      // ratio of 2 would be drawn at twice its intended size.
      pixmap.setDevicePixelRatio(devicePixelRatioF());
      symbol->setPixmap(pixmap);
      return symbol;
    }
    case ZYLStreamingCardBranch::video:
      break;
  }
  return new ZYLStreamingVideoArea(inputs, this);
}

void ZYLStreamingMainCard::apply(const ZYLStreamingSessionInputs& inputs) {
  const auto branch = streamingCardBranch(inputs.hostSettings.has_value(), inputs.format.has_value());
  // The metrics hold texts only: made again with new values, as is a new
  // branch or a video from another display.
  const bool otherDisplay = videoArea() != nullptr && videoArea()->display() != inputs.videoDisplay;
  if (branch != branch_ || branch == ZYLStreamingCardBranch::hostSettings || otherDisplay) {
    branch_ = branch;
    QWidget* next = makeFirst(inputs);
    // replaceWidget() hands back the old layout item, which the caller owns, but leaves the old
    // widget alive.
    delete layout_->replaceWidget(first_, next);
    first_->hide();
    // Deletion waits for the event loop, so a handler of the old child that led here can still
    // return into it.
    first_->deleteLater();
    first_ = next;
    first_->show();
  } else if (auto* area = videoArea()) {
    area->apply(inputs);
  }
  // Read after the swap, so title and caption match the child now shown.
  const auto texts = streamingCardTexts(branch_);
  title_->setShownText(streamingTitle(texts.titlePrefix, inputs.deviceName));
  caption_->setShownText(texts.caption);
}

}  // namespace zyl::ui
