#include "stream-ui/look/role_selector.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {
namespace {

constexpr ZYLRoleSegmentMeasures kMeasures{};

}  // namespace

ZYLRoleSegmentButton::ZYLRoleSegmentButton(ZYLRoleSegment segment, QWidget* parent)
    : QAbstractButton(parent), segment_(std::move(segment)) {
  setCheckable(true);
  // The binding decides the checked state, never the click itself.
  setAutoExclusive(false);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setSegment(segment_);
}

void ZYLRoleSegmentButton::setSegment(ZYLRoleSegment segment) {
  segment_ = std::move(segment);
  setChecked(segment_.selected);
  setText(QString::fromStdString(segment_.title + "\n" + segment_.detail));
  setAccessibleName(QString::fromStdString(segment_.title + ", " + segment_.detail));
  updateGeometry();
  update();
}

qreal ZYLRoleSegmentButton::textWidth(qreal width) const {
  return std::max(0.0, width - 2 * kMeasures.horizontalPadding - kMeasures.symbolSize - kMeasures.contentSpacing);
}

QStringList ZYLRoleSegmentButton::detailLines(qreal width) const {
  const QFont font = qtFont(roleDetailFont(clientEnvironment(this).textSize));
  const QString detail = QString::fromStdString(segment_.detail);
  const qreal lineWidth = textWidth(width);
  QTextLayout layout(detail, font);
  layout.beginLayout();
  QStringList lines;
  while (lines.size() < kMeasures.detailLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    if (lines.size() + 1 == kMeasures.detailLines) {
      // The last allowed line carries the rest, cut with an ellipsis.
      lines << QFontMetricsF(font).elidedText(detail.mid(line.textStart()).trimmed(), Qt::ElideRight, lineWidth);
    } else {
      lines << detail.mid(line.textStart(), line.textLength()).trimmed();
    }
  }
  layout.endLayout();
  return lines;
}

int ZYLRoleSegmentButton::heightForWidth(int width) const {
  const auto textSize = clientEnvironment(this).textSize;
  const QFontMetricsF title(qtFont(roleTitleFont(textSize)));
  const QFontMetricsF detail(qtFont(roleDetailFont(textSize)));
  const qreal texts = title.height() + detail.height() * detailLines(width).size();
  const qreal content = std::max<qreal>(kMeasures.symbolSize, texts) + 2 * kMeasures.verticalPadding;
  return static_cast<int>(std::ceil(std::max(content, kMeasures.minimumHeight)));
}

QSize ZYLRoleSegmentButton::sizeHint() const {
  const int width = 160;
  return {width, heightForWidth(width)};
}

QSize ZYLRoleSegmentButton::minimumSizeHint() const {
  return {static_cast<int>(2 * kMeasures.horizontalPadding + kMeasures.symbolSize), heightForWidth(width())};
}

void ZYLRoleSegmentButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.setClipPath(continuousRoundedRect(bounds, kMeasures.cornerRadius));
  if (segment_.background) painter.fillRect(bounds, qtColor(*segment_.background));
  const QColor foreground = qtColor(segment_.foreground);
  const auto textSize = clientEnvironment(this).textSize;
  const QFont titleFont = qtFont(roleTitleFont(textSize));
  const QFont detailFont = qtFont(roleDetailFont(textSize));
  const QFontMetricsF title(titleFont);
  const QFontMetricsF detail(detailFont);
  const auto lines = detailLines(bounds.width());
  const qreal textsHeight = title.height() + detail.height() * lines.size();

  const qreal symbolTop = (bounds.height() - kMeasures.symbolSize) / 2;
  const QImage symbol = ZYLSymbolImage(segment_.symbol, kMeasures.symbolSize, foreground, devicePixelRatioF());
  painter.drawImage(QPointF(kMeasures.horizontalPadding, symbolTop), symbol);

  const qreal left = kMeasures.horizontalPadding + kMeasures.symbolSize + kMeasures.contentSpacing;
  const qreal width = textWidth(bounds.width());
  qreal top = (bounds.height() - textsHeight) / 2;
  painter.setPen(foreground);
  painter.setFont(titleFont);
  painter.drawText(QRectF(left, top, width, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title.elidedText(QString::fromStdString(segment_.title), Qt::ElideRight, width));
  top += title.height();
  QColor faded = foreground;
  faded.setAlphaF(static_cast<float>(kMeasures.detailOpacity));
  painter.setPen(faded);
  painter.setFont(detailFont);
  for (const auto& line : lines) {
    painter.drawText(QRectF(left, top, width, detail.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    top += detail.height();
  }
}

ZYLRoleSelector::ZYLRoleSelector(ZYLRoleBinding role, QWidget* parent) : QWidget(parent), role_(std::move(role)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(kMeasures.rowSpacing));
  const auto segments = roleSegments(role_.get());
  for (int index = 0; index < 2; ++index) {
    buttons_[index] = new ZYLRoleSegmentButton(segments[index], this);
    buttons_[index]->setObjectName(index == 0 ? "zyl.role.player" : "zyl.role.host");
    row->addWidget(buttons_[index], 1, Qt::AlignVCenter);
    const ZYLUIRole target = segments[index].role;
    connect(buttons_[index], &QAbstractButton::clicked, this, [this, target] {
      role_.set(target);
      refresh();
    });
  }
}

void ZYLRoleSelector::refresh() {
  const auto segments = roleSegments(role_.get());
  for (int index = 0; index < 2; ++index) buttons_[index]->setSegment(segments[index]);
}

bool ZYLRoleSelector::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) refresh();
  return QWidget::event(event);
}

}  // namespace zyl::ui
