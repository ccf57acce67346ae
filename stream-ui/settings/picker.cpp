#include "stream-ui/settings/picker.hpp"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

// The body text size of the platform's menu button.
constexpr int kChoiceTextSize = 17;
constexpr int kIndicatorWidth = 9;

QString popupStyle() {
  return QString("QAbstractItemView { color: white; background: %1; selection-background-color: %2;"
                 " selection-color: %3; outline: none; }"
                 "QAbstractItemView::item:disabled { color: %4; }")
      .arg(qtColor(ZYLDesign::card).name(), qtColor(ZYLDesign::gold).name(), qtColor(ZYLDesign::ink).name(),
           qtColor(ZYLDesign::mist.withOpacity(0.5)).name(QColor::HexArgb));
}

// The drop-down as a gold menu button: the chosen label and an up-down
// chevron, no frame; nothing but the chevron when nothing is chosen.
class ChoiceList : public QComboBox {
 public:
  explicit ChoiceList(QWidget* parent) : QComboBox(parent) {
    QFont body = font();
    body.setPixelSize(kChoiceTextSize);
    setFont(body);
    setCursor(Qt::PointingHandCursor);
  }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int index = 0; index < count(); ++index) widest = std::max(widest, metrics.horizontalAdvance(itemText(index)));
    return {widest + 6 + kIndicatorWidth + 4, metrics.height() + 12};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = qtColor(ZYLDesign::gold);
    const QRectF bounds(rect());
    const qreal indicatorLeft = bounds.right() - 2 - kIndicatorWidth;
    painter.setPen(gold);
    painter.setFont(font());
    painter.drawText(QRectF(bounds.left(), bounds.top(), indicatorLeft - 6 - bounds.left(), bounds.height()),
                     Qt::AlignRight | Qt::AlignVCenter, currentIndex() >= 0 ? currentText() : QString());
    QPen pen(gold, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const qreal middle = bounds.center().y();
    const qreal half = kIndicatorWidth / 2.0;
    const qreal x = indicatorLeft + half;
    painter.drawPolyline(QPolygonF({{x - half, middle - 2}, {x, middle - 2 - half}, {x + half, middle - 2}}));
    painter.drawPolyline(QPolygonF({{x - half, middle + 2}, {x, middle + 2 + half}, {x + half, middle + 2}}));
    if (hasFocus()) {
      painter.setPen(QPen(gold.lighter(), 1));
      painter.drawLine(QPointF(bounds.left(), bounds.bottom() - 0.5), QPointF(bounds.right(), bounds.bottom() - 0.5));
    }
  }
};

}  // namespace

ZYLSettingsPicker::ZYLSettingsPicker(settings::Picker picker, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  auto* caption = new QVBoxLayout;
  caption->setSpacing(3);
  title_ = new ZYLTokenLabel(15, ZYLFontWeight::medium, std::nullopt, this);
  note_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  caption->addWidget(title_);
  caption->addWidget(note_);
  layout->addLayout(caption, 1);
  choices_ = new ChoiceList(this);
  choices_->setModel(new QStandardItemModel(choices_));
  choices_->view()->setStyleSheet(popupStyle());
  layout->addWidget(choices_, 0, Qt::AlignVCenter);
  layout->setAlignment(Qt::AlignVCenter);
  setMinimumHeight(58);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(kDisabledOpacity);
  opacity_->setEnabled(false);
  setGraphicsEffect(opacity_);

  connect(choices_, &QComboBox::activated, this, [this](int index) {
    const bool written = index >= 0 && picker_.choices.choose && picker_.choices.choose(static_cast<std::size_t>(index));
    if (!written) {
      showSelection();
      return;
    }
    if (changed_) changed_();
  });
  setPicker(std::move(picker));
}

void ZYLSettingsPicker::setPicker(settings::Picker picker) {
  picker_ = std::move(picker);
  setEnabled(picker_.enabled);
  title_->setShownText(picker_.title);
  note_->setShownText(picker_.note.value_or(""));
  note_->setVisible(controlShowsNote(picker_.note));
  choices_->setAccessibleName(QString::fromStdString(picker_.title));
  const QSignalBlocker quiet(choices_);
  auto* model = static_cast<QStandardItemModel*>(choices_->model());
  const auto& labels = picker_.choices.labels;
  model->setRowCount(static_cast<int>(labels.size()));
  for (std::size_t index = 0; index < labels.size(); ++index) {
    auto* item = model->item(static_cast<int>(index));
    if (item == nullptr) {
      item = new QStandardItem;
      model->setItem(static_cast<int>(index), item);
    }
    item->setText(QString::fromStdString(labels[index]));
    const bool enabled = index < picker_.choices.enabled.size() && picker_.choices.enabled[index];
    item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
  }
  choices_->updateGeometry();
  showSelection();
}

void ZYLSettingsPicker::showSelection() {
  const QSignalBlocker quiet(choices_);
  const auto& selected = picker_.choices.selected;
  choices_->setCurrentIndex(selected && *selected < picker_.choices.labels.size() ? static_cast<int>(*selected) : -1);
}

qreal ZYLSettingsPicker::shownOpacity() const { return opacity_->isEnabled() ? opacity_->opacity() : 1.0; }

void ZYLSettingsPicker::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) applyOpacity();
}

void ZYLSettingsPicker::applyOpacity() {
  // The effect is dropped at full opacity so the row draws as it is.
  opacity_->setEnabled(!isEnabled());
}

}  // namespace zyl::ui
